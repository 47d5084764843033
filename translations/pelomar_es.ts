<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open Folder</source>
        <translation>Abrir carpeta</translation>
    </message>
    <message>
        <source>No program could open the folder &quot;%1&quot;. Open it in your file manager.</source>
        <translation>Ningún programa pudo abrir la carpeta «%1». Ábrala en su gestor de archivos.</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>at line %1</source>
        <translation>en la línea %1</translation>
    </message>
    <message>
        <source>Please email screenshot of this message to %1</source>
        <translation>Envíe una captura de pantalla de este mensaje por correo electrónico a %1</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Error de la aplicación</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Error desconocido</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>Añadir archivo(s) - Mantenga Ctrl o Mayús para elegir varios</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Ha seleccionado demasiados archivos para añadir.<byte value="xd"/><byte value="xd"/>Pruebe a añadirlos con el botón «Añadir toda la carpeta».</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Seleccione una carpeta:</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>Este archivo no existe.</translation>
    </message>
    <message>
        <source>This is a folder, not a picture.</source>
        <translation>Esto es una carpeta, no una imagen.</translation>
    </message>
    <message>
        <source>This file cannot be read.</source>
        <translation>No se puede leer este archivo.</translation>
    </message>
    <message>
        <source>This file is not a JPEG picture.</source>
        <translation>Este archivo no es una imagen JPEG.</translation>
    </message>
    <message>
        <source>This picture is damaged and cannot be shown.</source>
        <translation>Esta imagen está dañada y no se puede mostrar.</translation>
    </message>
    <message>
        <source>This picture of %1 x %2 pixels is too large to preview.</source>
        <translation>Esta imagen de %1 × %2 píxeles es demasiado grande para la vista previa.</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>¿Desea que el programa abra la carpeta donde están estos archivos de ejemplo (para verlos antes de trabajar con ellos)?</translation>
    </message>
    <message>
        <source>JPG Files (%1)</source>
        <translation>Archivos JPG (%1)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Todos los archivos (*)</translation>
    </message>
    <message>
        <source>%1 x %2</source>
        <extracomment>A picture&apos;s width and height in pixels, under its preview.</extracomment>
        <translation>%1 × %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.</source>
        <translation>Arrastre y suelte archivos aquí. Doble clic en un elemento para quitarlo. Mueva la línea | a la derecha y fuera de la ventana para ver los nombres completos.</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>Añadir imágenes</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>Añadir toda la carpeta</translation>
    </message>
    <message>
        <source>Start Converting To PNG</source>
        <translation>Convertir a PNG</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Vaciar lista</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Cargar ejemplos</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>Dónde guardar</translation>
    </message>
    <message>
        <source>Save results in folder of original file</source>
        <translation>En la carpeta del original</translation>
    </message>
    <message>
        <source>Save results to this folder:</source>
        <translation>En esta carpeta:</translation>
    </message>
    <message>
        <source>Keep subfolders</source>
        <translation>Mantener subcarpetas</translation>
    </message>
    <message>
        <source>Files added with a folder keep that folder and its subfolders inside the chosen folder. Files added one by one go into the chosen folder itself.</source>
        <translation>Los archivos añadidos con una carpeta conservan esa carpeta y sus subcarpetas dentro de la carpeta elegida. Los añadidos uno a uno van directamente a la carpeta elegida.</translation>
    </message>
    <message>
        <source>Keep file dates</source>
        <translation>Mantener fechas</translation>
    </message>
    <message>
        <source>Each PNG gets the date and time its original file was last changed.</source>
        <translation>Cada PNG recibe la fecha y hora de la última modificación de su archivo original.</translation>
    </message>
    <message>
        <source>If a PNG is already there:</source>
        <translation>Si ya hay un PNG:</translation>
    </message>
    <message>
        <source>If a PNG is already there</source>
        <translation>Si ya hay un PNG</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Reemplazar</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Omitir</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>Añadir un número</translation>
    </message>
    <message>
        <source>JPG File(s)</source>
        <translation>Archivo(s) JPG</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Seleccione una carpeta:</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Detener la conversión</translation>
    </message>
    <message>
        <source>JPG files to convert</source>
        <translation>Archivos JPG para convertir</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Progreso de la conversión</translation>
    </message>
    <message>
        <source>Add image files</source>
        <translation>Añadir imágenes</translation>
    </message>
    <message>
        <source>Add all files in folder</source>
        <translation>Añadir todos los archivos de la carpeta</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Vaciar lista</translation>
    </message>
    <message>
        <source>Load sample files</source>
        <translation>Cargar archivos de ejemplo</translation>
    </message>
    <message>
        <source>Save option</source>
        <translation>Opción de guardado</translation>
    </message>
    <message>
        <source>Save results to this folder</source>
        <translation>Guardar en esta carpeta</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Carpeta de destino</translation>
    </message>
    <message>
        <source>Output folder path</source>
        <translation>Ruta de la carpeta de destino</translation>
    </message>
    <message>
        <source>Choose output folder</source>
        <translation>Elegir carpeta de destino</translation>
    </message>
    <message>
        <source>Conversion stopped</source>
        <translation>Conversión detenida</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Conversión terminada</translation>
    </message>
    <message>
        <source>Converted: %1
Could not be converted: %2</source>
        <translation>Convertidos: %1
No se pudieron convertir: %2</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>Mostrar la ventana</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 % — %2</source>
        <translation>%1 % — %2</translation>
    </message>
    <message>
        <source>%1 % · %2 left — %3</source>
        <translation>%1 % · quedan %2 — %3</translation>
    </message>
</context>
<context>
    <name>Run</name>
    <message>
        <source>Progress Bar</source>
        <translation>Barra de progreso</translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>No se han añadido archivos.</translation>
    </message>
    <message>
        <source>Choose where the PNG files go: into a folder or beside each source.</source>
        <translation>Elija dónde van los archivos PNG: a una carpeta o junto a cada original.</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>La carpeta no existe. Seleccione otra carpeta.</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>Procesando: </translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>Espere… </translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Hecho.</translation>
    </message>
    <message>
        <source>

Converted, but the file date could not be kept:</source>
        <translation>

Convertido, pero no se pudo conservar la fecha del archivo:</translation>
    </message>
    <message numerus="yes">
        <source>Stopped.

%n of %1 files were converted.</source>
        <translation>
            <numerusform>Detenido.

Se convirtió %n de %1 archivos.</numerusform>
            <numerusform>Detenido.

Se convirtieron %n de %1 archivos.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of %1 files could not be converted:</source>
        <translation>
            <numerusform>

No se pudo convertir %n de %1 archivos:</numerusform>
            <numerusform>

No se pudieron convertir %n de %1 archivos:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
and %n more</source>
        <translation>
            <numerusform>
y %n más</numerusform>
            <numerusform>
y %n más</numerusform>
        </translation>
    </message>
    <message>
        <source>no space left in the temporary folder %1</source>
        <translation>no queda espacio en la carpeta temporal %1</translation>
    </message>
    <message>
        <source>the temporary folder %1 refused the work: %2</source>
        <translation>la carpeta temporal %1 rechazó el trabajo: %2</translation>
    </message>
    <message>
        <source>converter crashed</source>
        <translation>el conversor se bloqueó</translation>
    </message>
    <message>
        <source>converter failed with exit code %1</source>
        <translation>el conversor falló con el código de salida %1</translation>
    </message>
    <message>
        <source>converter wrote no result</source>
        <translation>el conversor no escribió ningún resultado</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>archivo vacío</translation>
    </message>
    <message>
        <source>not a JPEG file</source>
        <translation>no es un archivo JPEG</translation>
    </message>
    <message>
        <source>the file ends too early</source>
        <translation>el archivo termina antes de tiempo</translation>
    </message>
    <message>
        <source>damaged JPEG data</source>
        <translation>datos JPEG dañados</translation>
    </message>
    <message>
        <source>unsupported kind of JPEG</source>
        <translation>tipo de JPEG no compatible</translation>
    </message>
    <message>
        <source>the picture is too large to convert</source>
        <translation>la imagen es demasiado grande para convertirla</translation>
    </message>
    <message>
        <source>not enough memory to convert it</source>
        <translation>no hay memoria suficiente para convertirlo</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>no se puede leer</translation>
    </message>
    <message>
        <source>cannot write the PNG</source>
        <translation>no se puede escribir el PNG</translation>
    </message>
    <message>
        <source>refused by the sandbox</source>
        <translation>rechazado por el entorno aislado</translation>
    </message>
    <message>
        <source>its PNG has nowhere to go</source>
        <translation>su PNG no tiene dónde guardarse</translation>
    </message>
    <message>
        <source>cannot enter the sandbox</source>
        <translation>no se puede entrar en el entorno aislado</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>source file missing</source>
        <translation>falta el archivo original</translation>
    </message>
    <message>
        <source>source file cannot be read</source>
        <translation>no se puede leer el archivo original</translation>
    </message>
    <message>
        <source>source file could not be copied</source>
        <translation>no se pudo copiar el archivo original</translation>
    </message>
    <message>
        <source>converter could not be written</source>
        <translation>no se pudo escribir el conversor</translation>
    </message>
    <message>
        <source>converter could not be started</source>
        <translation>no se pudo iniciar el conversor</translation>
    </message>
    <message>
        <source>converter wrote no valid PNG</source>
        <translation>el conversor no escribió un PNG válido</translation>
    </message>
    <message>
        <source>output folder missing</source>
        <translation>falta la carpeta de destino</translation>
    </message>
    <message>
        <source>result cannot be read</source>
        <translation>no se puede leer el resultado</translation>
    </message>
    <message>
        <source>destination cannot be written</source>
        <translation>no se puede escribir el destino</translation>
    </message>
    <message>
        <source>destination is the source file</source>
        <translation>el destino es el archivo original</translation>
    </message>
    <message>
        <source>destination is read-only</source>
        <translation>el destino es de solo lectura</translation>
    </message>
    <message numerus="yes">
        <source>data ended early: %1 of %n rows decoded</source>
        <translation>
            <numerusform>los datos terminan antes de tiempo: %1 de %n fila decodificadas</numerusform>
            <numerusform>los datos terminan antes de tiempo: %1 de %n filas decodificadas</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: not a folder name that can be kept</source>
        <translation>%1: no es un nombre de carpeta que se pueda conservar</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>no se puede crear la carpeta %1: %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not followed</source>
        <translation>%1 es un enlace simbólico: no se sigue</translation>
    </message>
    <message>
        <source>cannot make the folder %1: a file is in the way</source>
        <translation>no se puede crear la carpeta %1: hay un archivo en su lugar</translation>
    </message>
    <message>
        <source>cannot save the folder's new names to disk: %1</source>
        <translation>no se pueden guardar en el disco los nuevos nombres de la carpeta: %1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be saved to %1 (access denied)</source>
        <translation>No se pudieron guardar los ajustes en %1 (acceso denegado)</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged</source>
        <translation>El archivo de ajustes %1 está dañado</translation>
    </message>
</context>
</TS>

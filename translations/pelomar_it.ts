<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open Folder</source>
        <translation>Apri cartella</translation>
    </message>
    <message>
        <source>No program could open the folder &quot;%1&quot;. Open it in your file manager.</source>
        <translation>Nessun programma è riuscito ad aprire la cartella «%1». Aprila nel tuo gestore di file.</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>at line %1</source>
        <translation>alla riga %1</translation>
    </message>
    <message>
        <source>Please email screenshot of this message to %1</source>
        <translation>Invia uno screenshot di questo messaggio via e-mail a %1</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Errore dell’applicazione</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Errore sconosciuto</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>Aggiungi file - Tieni premuto Ctrl o Maiusc per sceglierne più di uno</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Hai selezionato troppi file da aggiungere.<byte value="xd"/><byte value="xd"/>Prova ad aggiungerli con il pulsante «Aggiungi tutta la cartella».</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Seleziona una cartella:</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>Questo file non esiste.</translation>
    </message>
    <message>
        <source>This is a folder, not a picture.</source>
        <translation>Questa è una cartella, non un&apos;immagine.</translation>
    </message>
    <message>
        <source>This file cannot be read.</source>
        <translation>Questo file non può essere letto.</translation>
    </message>
    <message>
        <source>This file is not a JPEG picture.</source>
        <translation>Questo file non è un&apos;immagine JPEG.</translation>
    </message>
    <message>
        <source>This picture is damaged and cannot be shown.</source>
        <translation>Questa immagine è danneggiata e non può essere mostrata.</translation>
    </message>
    <message>
        <source>This picture of %1 x %2 pixels is too large to preview.</source>
        <translation>Questa immagine di %1 × %2 pixel è troppo grande per l&apos;anteprima.</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Vuoi che il programma apra la cartella in cui si trovano questi file di esempio (per vederli prima di lavorarci)?</translation>
    </message>
    <message>
        <source>JPG Files (%1)</source>
        <translation>File JPG (%1)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Tutti i file (*)</translation>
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
        <translation>Trascina qui i file. Doppio clic su una voce per toglierla. Sposta la linea | a destra fuori dalla finestra per vedere i nomi completi.</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>Aggiungi immagini</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>Aggiungi tutta la cartella</translation>
    </message>
    <message>
        <source>Start Converting To PNG</source>
        <translation>Converti in PNG</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Svuota elenco</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Carica esempi</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>Salvataggio</translation>
    </message>
    <message>
        <source>Save results in folder of original file</source>
        <translation>Nella cartella dell&apos;originale</translation>
    </message>
    <message>
        <source>Save results to this folder:</source>
        <translation>In questa cartella:</translation>
    </message>
    <message>
        <source>Keep subfolders</source>
        <translation>Mantieni sottocartelle</translation>
    </message>
    <message>
        <source>Files added with a folder keep that folder and its subfolders inside the chosen folder. Files added one by one go into the chosen folder itself.</source>
        <translation>I file aggiunti con una cartella mantengono quella cartella e le sue sottocartelle dentro la cartella scelta. I file aggiunti uno alla volta vanno direttamente nella cartella scelta.</translation>
    </message>
    <message>
        <source>Keep file dates</source>
        <translation>Mantieni date</translation>
    </message>
    <message>
        <source>Each PNG gets the date and time its original file was last changed.</source>
        <translation>Ogni PNG riceve la data e l&apos;ora dell&apos;ultima modifica del suo file originale.</translation>
    </message>
    <message>
        <source>If a PNG is already there:</source>
        <translation>Se c&apos;è già un PNG:</translation>
    </message>
    <message>
        <source>If a PNG is already there</source>
        <translation>Se c&apos;è già un PNG</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Sostituisci</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Salta</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>Aggiungi un numero</translation>
    </message>
    <message>
        <source>JPG File(s)</source>
        <translation>File JPG</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Seleziona una cartella:</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Interrompi la conversione</translation>
    </message>
    <message>
        <source>JPG files to convert</source>
        <translation>File JPG da convertire</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Avanzamento della conversione</translation>
    </message>
    <message>
        <source>Add image files</source>
        <translation>Aggiungi immagini</translation>
    </message>
    <message>
        <source>Add all files in folder</source>
        <translation>Aggiungi tutti i file della cartella</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Svuota elenco</translation>
    </message>
    <message>
        <source>Load sample files</source>
        <translation>Carica file di esempio</translation>
    </message>
    <message>
        <source>Save option</source>
        <translation>Opzione di salvataggio</translation>
    </message>
    <message>
        <source>Save results to this folder</source>
        <translation>Salva in questa cartella</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Cartella di destinazione</translation>
    </message>
    <message>
        <source>Output folder path</source>
        <translation>Percorso della cartella di destinazione</translation>
    </message>
    <message>
        <source>Choose output folder</source>
        <translation>Scegli cartella di destinazione</translation>
    </message>
    <message>
        <source>Conversion stopped</source>
        <translation>Conversione interrotta</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Conversione terminata</translation>
    </message>
    <message>
        <source>Converted: %1
Could not be converted: %2</source>
        <translation>Convertiti: %1
Non convertiti: %2</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>Mostra la finestra</translation>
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
        <translation>%1% — %2</translation>
    </message>
    <message>
        <source>%1 % · %2 left — %3</source>
        <translation>%1% · ancora %2 — %3</translation>
    </message>
</context>
<context>
    <name>Run</name>
    <message>
        <source>Progress Bar</source>
        <translation>Barra di avanzamento</translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>Nessun file aggiunto.</translation>
    </message>
    <message>
        <source>Choose where the PNG files go: into a folder or beside each source.</source>
        <translation>Scegli dove vanno i file PNG: in una cartella o accanto a ogni originale.</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>La cartella non esiste. Seleziona un&apos;altra cartella.</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>Elaborazione: </translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>Attendere… </translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fatto.</translation>
    </message>
    <message>
        <source>

Converted, but the file date could not be kept:</source>
        <translation>

Convertito, ma non è stato possibile mantenere la data del file:</translation>
    </message>
    <message numerus="yes">
        <source>Stopped.

%n of %1 files were converted.</source>
        <translation>
            <numerusform>Interrotto.

%n file su %1 è stato convertito.</numerusform>
            <numerusform>Interrotto.

%n file su %1 sono stati convertiti.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of %1 files could not be converted:</source>
        <translation>
            <numerusform>

%n file su %1 non è stato convertito:</numerusform>
            <numerusform>

%n file su %1 non sono stati convertiti:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
and %n more</source>
        <translation>
            <numerusform>
e %n altro</numerusform>
            <numerusform>
e altri %n</numerusform>
        </translation>
    </message>
    <message>
        <source>no space left in the temporary folder %1</source>
        <translation>spazio esaurito nella cartella temporanea %1</translation>
    </message>
    <message>
        <source>the temporary folder %1 refused the work: %2</source>
        <translation>la cartella temporanea %1 ha rifiutato il lavoro: %2</translation>
    </message>
    <message>
        <source>converter crashed</source>
        <translation>il convertitore si è bloccato</translation>
    </message>
    <message>
        <source>converter failed with exit code %1</source>
        <translation>il convertitore non è riuscito con codice di uscita %1</translation>
    </message>
    <message>
        <source>converter wrote no result</source>
        <translation>il convertitore non ha scritto alcun risultato</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>file vuoto</translation>
    </message>
    <message>
        <source>not a JPEG file</source>
        <translation>non è un file JPEG</translation>
    </message>
    <message>
        <source>the file ends too early</source>
        <translation>il file termina troppo presto</translation>
    </message>
    <message>
        <source>damaged JPEG data</source>
        <translation>dati JPEG danneggiati</translation>
    </message>
    <message>
        <source>unsupported kind of JPEG</source>
        <translation>tipo di JPEG non supportato</translation>
    </message>
    <message>
        <source>the picture is too large to convert</source>
        <translation>l’immagine è troppo grande per essere convertita</translation>
    </message>
    <message>
        <source>not enough memory to convert it</source>
        <translation>memoria insufficiente per convertirlo</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>non può essere letto</translation>
    </message>
    <message>
        <source>cannot write the PNG</source>
        <translation>impossibile scrivere il PNG</translation>
    </message>
    <message>
        <source>refused by the sandbox</source>
        <translation>rifiutato dalla sandbox</translation>
    </message>
    <message>
        <source>its PNG has nowhere to go</source>
        <translation>il suo PNG non ha dove essere salvato</translation>
    </message>
    <message>
        <source>cannot enter the sandbox</source>
        <translation>impossibile entrare nella sandbox</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>source file missing</source>
        <translation>file originale mancante</translation>
    </message>
    <message>
        <source>source file cannot be read</source>
        <translation>impossibile leggere il file originale</translation>
    </message>
    <message>
        <source>source file could not be copied</source>
        <translation>impossibile copiare il file originale</translation>
    </message>
    <message>
        <source>converter could not be written</source>
        <translation>impossibile scrivere il convertitore</translation>
    </message>
    <message>
        <source>converter could not be started</source>
        <translation>impossibile avviare il convertitore</translation>
    </message>
    <message>
        <source>converter wrote no valid PNG</source>
        <translation>il convertitore non ha scritto un PNG valido</translation>
    </message>
    <message>
        <source>output folder missing</source>
        <translation>cartella di destinazione mancante</translation>
    </message>
    <message>
        <source>result cannot be read</source>
        <translation>impossibile leggere il risultato</translation>
    </message>
    <message>
        <source>destination cannot be written</source>
        <translation>impossibile scrivere la destinazione</translation>
    </message>
    <message>
        <source>destination is the source file</source>
        <translation>la destinazione è il file originale</translation>
    </message>
    <message>
        <source>destination is read-only</source>
        <translation>la destinazione è di sola lettura</translation>
    </message>
    <message numerus="yes">
        <source>data ended early: %1 of %n rows decoded</source>
        <translation>
            <numerusform>i dati terminano troppo presto: decodificate %1 di %n riga</numerusform>
            <numerusform>i dati terminano troppo presto: decodificate %1 di %n righe</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: not a folder name that can be kept</source>
        <translation>%1: non è un nome di cartella che si possa mantenere</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>impossibile creare la cartella %1: %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not followed</source>
        <translation>%1 è un collegamento simbolico: non seguito</translation>
    </message>
    <message>
        <source>cannot make the folder %1: a file is in the way</source>
        <translation>impossibile creare la cartella %1: un file occupa il posto</translation>
    </message>
    <message>
        <source>cannot save the folder's new names to disk: %1</source>
        <translation>impossibile salvare su disco i nuovi nomi della cartella: %1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be saved to %1 (access denied)</source>
        <translation>Impossibile salvare le impostazioni in %1 (accesso negato)</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged</source>
        <translation>Il file delle impostazioni %1 è danneggiato</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open Folder</source>
        <translation>Otwórz folder</translation>
    </message>
    <message>
        <source>No program could open the folder &quot;%1&quot;. Open it in your file manager.</source>
        <translation>Żaden program nie mógł otworzyć folderu „%1”. Otwórz go w menedżerze plików.</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>at line %1</source>
        <translation>w wierszu %1</translation>
    </message>
    <message>
        <source>Please email screenshot of this message to %1</source>
        <translation>Wyślij zrzut ekranu tego komunikatu e-mailem na adres %1</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Błąd aplikacji</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Nieznany błąd</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>Dodaj pliki – przytrzymaj Ctrl lub Shift, aby wybrać kilka</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Wybrano zbyt wiele plików do dodania.<byte value="xd"/><byte value="xd"/>Dodaj je przyciskiem „Dodaj cały folder”.</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Wybierz folder:</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>Ten plik nie istnieje.</translation>
    </message>
    <message>
        <source>This is a folder, not a picture.</source>
        <translation>To jest folder, a nie obraz.</translation>
    </message>
    <message>
        <source>This file cannot be read.</source>
        <translation>Nie można odczytać tego pliku.</translation>
    </message>
    <message>
        <source>This file is not a JPEG picture.</source>
        <translation>Ten plik nie jest obrazem JPEG.</translation>
    </message>
    <message>
        <source>This picture is damaged and cannot be shown.</source>
        <translation>Ten obraz jest uszkodzony i nie można go wyświetlić.</translation>
    </message>
    <message>
        <source>This picture of %1 x %2 pixels is too large to preview.</source>
        <translation>Ten obraz o wymiarach %1 × %2 pikseli jest za duży na podgląd.</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Czy otworzyć folder, w którym są zapisane przykładowe pliki (aby je obejrzeć przed pracą z nimi)?</translation>
    </message>
    <message>
        <source>JPG Files (%1)</source>
        <translation>Pliki JPG (%1)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Wszystkie pliki (*)</translation>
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
        <translation>Przeciągnij i upuść pliki tutaj. Dwukrotne kliknięcie usuwa pozycję. Przesuń linię | w prawo poza okno, aby zobaczyć pełne nazwy.</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>Dodaj obrazy</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>Dodaj cały folder</translation>
    </message>
    <message>
        <source>Start Converting To PNG</source>
        <translation>Konwertuj do PNG</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Wyczyść listę</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Wczytaj przykłady</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>Zapisywanie</translation>
    </message>
    <message>
        <source>Save results in folder of original file</source>
        <translation>W folderze oryginału</translation>
    </message>
    <message>
        <source>Save results to this folder:</source>
        <translation>W tym folderze:</translation>
    </message>
    <message>
        <source>Keep subfolders</source>
        <translation>Zachowaj podfoldery</translation>
    </message>
    <message>
        <source>Files added with a folder keep that folder and its subfolders inside the chosen folder. Files added one by one go into the chosen folder itself.</source>
        <translation>Pliki dodane razem z folderem zachowują ten folder i jego podfoldery w wybranym folderze. Pliki dodane pojedynczo trafiają bezpośrednio do wybranego folderu.</translation>
    </message>
    <message>
        <source>Keep file dates</source>
        <translation>Zachowaj daty</translation>
    </message>
    <message>
        <source>Each PNG gets the date and time its original file was last changed.</source>
        <translation>Każdy plik PNG otrzymuje datę i godzinę ostatniej zmiany swojego pliku oryginalnego.</translation>
    </message>
    <message>
        <source>If a PNG is already there:</source>
        <translation>Jeśli plik PNG już istnieje:</translation>
    </message>
    <message>
        <source>If a PNG is already there</source>
        <translation>Jeśli plik PNG już istnieje</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Zastąp</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Pomiń</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>Dodaj numer</translation>
    </message>
    <message>
        <source>JPG File(s)</source>
        <translation>Pliki JPG</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Wybierz folder:</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Zatrzymaj konwersję</translation>
    </message>
    <message>
        <source>JPG files to convert</source>
        <translation>Pliki JPG do konwersji</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Postęp konwersji</translation>
    </message>
    <message>
        <source>Add image files</source>
        <translation>Dodaj obrazy</translation>
    </message>
    <message>
        <source>Add all files in folder</source>
        <translation>Dodaj wszystkie pliki z folderu</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Wyczyść listę</translation>
    </message>
    <message>
        <source>Load sample files</source>
        <translation>Wczytaj przykładowe pliki</translation>
    </message>
    <message>
        <source>Save option</source>
        <translation>Opcja zapisu</translation>
    </message>
    <message>
        <source>Save results to this folder</source>
        <translation>Zapisz w tym folderze</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Folder docelowy</translation>
    </message>
    <message>
        <source>Output folder path</source>
        <translation>Ścieżka folderu docelowego</translation>
    </message>
    <message>
        <source>Choose output folder</source>
        <translation>Wybierz folder docelowy</translation>
    </message>
    <message>
        <source>Conversion stopped</source>
        <translation>Konwersja zatrzymana</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Konwersja zakończona</translation>
    </message>
    <message>
        <source>Converted: %1
Could not be converted: %2</source>
        <translation>Skonwertowano: %1
Nie udało się skonwertować: %2</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>Pokaż okno</translation>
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
        <translation>%1% · zostało %2 — %3</translation>
    </message>
</context>
<context>
    <name>Run</name>
    <message>
        <source>Progress Bar</source>
        <translation>Pasek postępu</translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>Nie dodano plików.</translation>
    </message>
    <message>
        <source>Choose where the PNG files go: into a folder or beside each source.</source>
        <translation>Wybierz, gdzie trafią pliki PNG: do folderu czy obok każdego oryginału.</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>Folder nie istnieje. Wybierz inny folder.</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>Przetwarzanie: </translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>Proszę czekać… </translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Gotowe.</translation>
    </message>
    <message>
        <source>

Converted, but the file date could not be kept:</source>
        <translation>

Przekonwertowano, ale nie udało się zachować daty pliku:</translation>
    </message>
    <message numerus="yes">
        <source>Stopped.

%n of %1 files were converted.</source>
        <translation>
            <numerusform>Zatrzymano.

Przekonwertowano %n plik z %1.</numerusform>
            <numerusform>Zatrzymano.

Przekonwertowano %n pliki z %1.</numerusform>
            <numerusform>Zatrzymano.

Przekonwertowano %n plików z %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of %1 files could not be converted:</source>
        <translation>
            <numerusform>

Nie udało się przekonwertować %n pliku z %1:</numerusform>
            <numerusform>

Nie udało się przekonwertować %n plików z %1:</numerusform>
            <numerusform>

Nie udało się przekonwertować %n plików z %1:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
and %n more</source>
        <translation>
            <numerusform>
i jeszcze %n</numerusform>
            <numerusform>
i jeszcze %n</numerusform>
            <numerusform>
i jeszcze %n</numerusform>
        </translation>
    </message>
    <message>
        <source>no space left in the temporary folder %1</source>
        <translation>brak miejsca w folderze tymczasowym %1</translation>
    </message>
    <message>
        <source>the temporary folder %1 refused the work: %2</source>
        <translation>folder tymczasowy %1 odmówił pracy: %2</translation>
    </message>
    <message>
        <source>converter crashed</source>
        <translation>konwerter uległ awarii</translation>
    </message>
    <message>
        <source>converter failed with exit code %1</source>
        <translation>konwerter zakończył się błędem, kod wyjścia %1</translation>
    </message>
    <message>
        <source>converter wrote no result</source>
        <translation>konwerter nie zapisał wyniku</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>pusty plik</translation>
    </message>
    <message>
        <source>not a JPEG file</source>
        <translation>to nie jest plik JPEG</translation>
    </message>
    <message>
        <source>the file ends too early</source>
        <translation>plik kończy się za wcześnie</translation>
    </message>
    <message>
        <source>damaged JPEG data</source>
        <translation>uszkodzone dane JPEG</translation>
    </message>
    <message>
        <source>unsupported kind of JPEG</source>
        <translation>nieobsługiwany rodzaj pliku JPEG</translation>
    </message>
    <message>
        <source>the picture is too large to convert</source>
        <translation>obraz jest za duży, aby go przekonwertować</translation>
    </message>
    <message>
        <source>not enough memory to convert it</source>
        <translation>za mało pamięci, aby go przekonwertować</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>nie można go odczytać</translation>
    </message>
    <message>
        <source>cannot write the PNG</source>
        <translation>nie można zapisać pliku PNG</translation>
    </message>
    <message>
        <source>refused by the sandbox</source>
        <translation>odrzucone przez piaskownicę</translation>
    </message>
    <message>
        <source>its PNG has nowhere to go</source>
        <translation>nie ma gdzie zapisać jego pliku PNG</translation>
    </message>
    <message>
        <source>cannot enter the sandbox</source>
        <translation>nie można wejść do piaskownicy</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>source file missing</source>
        <translation>brak oryginalnego pliku</translation>
    </message>
    <message>
        <source>source file cannot be read</source>
        <translation>nie można odczytać oryginalnego pliku</translation>
    </message>
    <message>
        <source>source file could not be copied</source>
        <translation>nie udało się skopiować oryginalnego pliku</translation>
    </message>
    <message>
        <source>converter could not be written</source>
        <translation>nie udało się zapisać konwertera</translation>
    </message>
    <message>
        <source>converter could not be started</source>
        <translation>nie udało się uruchomić konwertera</translation>
    </message>
    <message>
        <source>converter wrote no valid PNG</source>
        <translation>konwerter nie zapisał prawidłowego pliku PNG</translation>
    </message>
    <message>
        <source>output folder missing</source>
        <translation>brak folderu docelowego</translation>
    </message>
    <message>
        <source>result cannot be read</source>
        <translation>nie można odczytać wyniku</translation>
    </message>
    <message>
        <source>destination cannot be written</source>
        <translation>nie można zapisać w miejscu docelowym</translation>
    </message>
    <message>
        <source>destination is the source file</source>
        <translation>miejsce docelowe jest oryginalnym plikiem</translation>
    </message>
    <message>
        <source>destination is read-only</source>
        <translation>miejsce docelowe jest tylko do odczytu</translation>
    </message>
    <message numerus="yes">
        <source>data ended early: %1 of %n rows decoded</source>
        <translation>
            <numerusform>dane skończyły się za wcześnie: zdekodowano %1 z %n wiersza</numerusform>
            <numerusform>dane skończyły się za wcześnie: zdekodowano %1 z %n wierszy</numerusform>
            <numerusform>dane skończyły się za wcześnie: zdekodowano %1 z %n wierszy</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: not a folder name that can be kept</source>
        <translation>%1: tej nazwy folderu nie można zachować</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>nie można utworzyć folderu %1: %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not followed</source>
        <translation>%1 jest dowiązaniem symbolicznym: pominięto</translation>
    </message>
    <message>
        <source>cannot make the folder %1: a file is in the way</source>
        <translation>nie można utworzyć folderu %1: w tym miejscu jest plik</translation>
    </message>
    <message>
        <source>cannot save the folder's new names to disk: %1</source>
        <translation>nie można zapisać na dysku nowych nazw folderu: %1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be saved to %1 (access denied)</source>
        <translation>Nie udało się zapisać ustawień w %1 (odmowa dostępu)</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged</source>
        <translation>Plik ustawień %1 jest uszkodzony</translation>
    </message>
</context>
</TS>

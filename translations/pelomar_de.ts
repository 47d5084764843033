<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>No program could open the folder &quot;%1&quot;. Open it in your file manager.</source>
        <translation>Kein Programm konnte den Ordner „%1“ öffnen. Öffnen Sie ihn in Ihrem Dateimanager.</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>at line %1</source>
        <translation>in Zeile %1</translation>
    </message>
    <message>
        <source>Please email screenshot of this message to %1</source>
        <translation>Bitte senden Sie ein Bildschirmfoto dieser Meldung per E-Mail an %1</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Programmfehler</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>Datei(en) hinzufügen – mit Strg oder Umschalt mehrere auswählen</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Sie haben zu viele Dateien zum Hinzufügen ausgewählt.<byte value="xd"/><byte value="xd"/>Bitte fügen Sie sie über die Schaltfläche „Ganzen Ordner hinzufügen“ hinzu.</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Bitte Ordner auswählen:</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>Diese Datei existiert nicht.</translation>
    </message>
    <message>
        <source>This is a folder, not a picture.</source>
        <translation>Dies ist ein Ordner, kein Bild.</translation>
    </message>
    <message>
        <source>This file cannot be read.</source>
        <translation>Diese Datei kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>This file is not a JPEG picture.</source>
        <translation>Diese Datei ist kein JPEG-Bild.</translation>
    </message>
    <message>
        <source>This picture is damaged and cannot be shown.</source>
        <translation>Dieses Bild ist beschädigt und kann nicht angezeigt werden.</translation>
    </message>
    <message>
        <source>This picture of %1 x %2 pixels is too large to preview.</source>
        <translation>Dieses Bild mit %1 × %2 Pixeln ist für eine Vorschau zu groß.</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Soll der Ordner geöffnet werden, in dem die Beispieldateien liegen (damit Sie sie ansehen können, bevor Sie mit ihnen arbeiten)?</translation>
    </message>
    <message>
        <source>JPG Files (%1)</source>
        <translation>JPG-Dateien (%1)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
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
        <translation>Dateien hierher ziehen und ablegen. Doppelklick auf einen Eintrag entfernt ihn. Die Linie | nach rechts aus dem Fenster ziehen, um die vollen Namen zu sehen.</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>Bilddatei(en) hinzufügen</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>Ganzen Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Start Converting To PNG</source>
        <translation>In PNG umwandeln</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Beispieldateien laden</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>Speicheroption</translation>
    </message>
    <message>
        <source>Save results in folder of original file</source>
        <translation>Im Ordner der Originaldatei speichern</translation>
    </message>
    <message>
        <source>Save results to this folder:</source>
        <translation>In diesem Ordner speichern:</translation>
    </message>
    <message>
        <source>Keep subfolders</source>
        <translation>Unterordner beibehalten</translation>
    </message>
    <message>
        <source>Files added with a folder keep that folder and its subfolders inside the chosen folder. Files added one by one go into the chosen folder itself.</source>
        <translation>Mit einem Ordner hinzugefügte Dateien behalten diesen Ordner und seine Unterordner im gewählten Ordner. Einzeln hinzugefügte Dateien kommen direkt in den gewählten Ordner.</translation>
    </message>
    <message>
        <source>Keep file dates</source>
        <translation>Dateidatum beibehalten</translation>
    </message>
    <message>
        <source>Each PNG gets the date and time its original file was last changed.</source>
        <translation>Jede PNG-Datei erhält Datum und Uhrzeit der letzten Änderung ihrer Originaldatei.</translation>
    </message>
    <message>
        <source>If a PNG is already there:</source>
        <translation>Wenn schon eine PNG-Datei da ist:</translation>
    </message>
    <message>
        <source>If a PNG is already there</source>
        <translation>Wenn schon eine PNG-Datei da ist</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>Nummer anhängen</translation>
    </message>
    <message>
        <source>JPG File(s)</source>
        <translation>JPG-Datei(en)</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Bitte Ordner auswählen:</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Umwandlung stoppen</translation>
    </message>
    <message>
        <source>JPG files to convert</source>
        <translation>Umzuwandelnde JPG-Dateien</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Fortschritt der Umwandlung</translation>
    </message>
    <message>
        <source>Add image files</source>
        <translation>Bilddateien hinzufügen</translation>
    </message>
    <message>
        <source>Add all files in folder</source>
        <translation>Ganzen Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Load sample files</source>
        <translation>Beispieldateien laden</translation>
    </message>
    <message>
        <source>Save option</source>
        <translation>Speicheroption</translation>
    </message>
    <message>
        <source>Save results to this folder</source>
        <translation>In diesem Ordner speichern</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>Output folder path</source>
        <translation>Pfad des Zielordners</translation>
    </message>
    <message>
        <source>Choose output folder</source>
        <translation>Zielordner wählen</translation>
    </message>
    <message>
        <source>Conversion stopped</source>
        <translation>Umwandlung angehalten</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Umwandlung beendet</translation>
    </message>
    <message>
        <source>Converted: %1
Could not be converted: %2</source>
        <translation>Umgewandelt: %1
Nicht umgewandelt: %2</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>Fenster zeigen</translation>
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
        <translation>%1 % · noch %2 — %3</translation>
    </message>
</context>
<context>
    <name>Run</name>
    <message>
        <source>Progress Bar</source>
        <translation>Fortschrittsanzeige</translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>Keine Dateien hinzugefügt.</translation>
    </message>
    <message>
        <source>Choose where the PNG files go: into a folder or beside each source.</source>
        <translation>Wählen Sie, wohin die PNG-Dateien kommen: in einen Ordner oder neben jede Quelldatei.</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>Der Ordner existiert nicht. Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>Verarbeite: </translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>Bitte warten … </translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>

Converted, but the file date could not be kept:</source>
        <translation>

Umgewandelt, aber das Dateidatum konnte nicht übernommen werden:</translation>
    </message>
    <message numerus="yes">
        <source>Stopped.

%n of %1 files were converted.</source>
        <translation>
            <numerusform>Gestoppt.

%n von %1 Dateien wurde umgewandelt.</numerusform>
            <numerusform>Gestoppt.

%n von %1 Dateien wurden umgewandelt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of %1 files could not be converted:</source>
        <translation>
            <numerusform>

%n von %1 Dateien konnte nicht umgewandelt werden:</numerusform>
            <numerusform>

%n von %1 Dateien konnten nicht umgewandelt werden:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
and %n more</source>
        <translation>
            <numerusform>
und %n weitere</numerusform>
            <numerusform>
und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>no space left in the temporary folder %1</source>
        <translation>kein Platz mehr im temporären Ordner %1</translation>
    </message>
    <message>
        <source>the temporary folder %1 refused the work: %2</source>
        <translation>der temporäre Ordner %1 hat die Arbeit verweigert: %2</translation>
    </message>
    <message>
        <source>converter crashed</source>
        <translation>Umwandler abgestürzt</translation>
    </message>
    <message>
        <source>converter failed with exit code %1</source>
        <translation>Umwandler mit Exit-Code %1 gescheitert</translation>
    </message>
    <message>
        <source>converter wrote no result</source>
        <translation>Umwandler hat kein Ergebnis geschrieben</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>leere Datei</translation>
    </message>
    <message>
        <source>not a JPEG file</source>
        <translation>keine JPEG-Datei</translation>
    </message>
    <message>
        <source>the file ends too early</source>
        <translation>die Datei endet zu früh</translation>
    </message>
    <message>
        <source>damaged JPEG data</source>
        <translation>beschädigte JPEG-Daten</translation>
    </message>
    <message>
        <source>unsupported kind of JPEG</source>
        <translation>nicht unterstützte JPEG-Art</translation>
    </message>
    <message>
        <source>the picture is too large to convert</source>
        <translation>das Bild ist zu groß zum Umwandeln</translation>
    </message>
    <message>
        <source>not enough memory to convert it</source>
        <translation>nicht genug Arbeitsspeicher zum Umwandeln</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>cannot write the PNG</source>
        <translation>die PNG-Datei kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>refused by the sandbox</source>
        <translation>von der Sandbox verweigert</translation>
    </message>
    <message>
        <source>its PNG has nowhere to go</source>
        <translation>für die PNG-Datei gibt es keinen Ablageort</translation>
    </message>
    <message>
        <source>cannot enter the sandbox</source>
        <translation>die Sandbox kann nicht betreten werden</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>source file missing</source>
        <translation>Quelldatei fehlt</translation>
    </message>
    <message>
        <source>source file cannot be read</source>
        <translation>Quelldatei kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>source file could not be copied</source>
        <translation>Quelldatei konnte nicht kopiert werden</translation>
    </message>
    <message>
        <source>converter could not be written</source>
        <translation>Umwandler konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>converter could not be started</source>
        <translation>Umwandler konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>converter wrote no valid PNG</source>
        <translation>Umwandler hat keine gültige PNG-Datei geschrieben</translation>
    </message>
    <message>
        <source>output folder missing</source>
        <translation>Zielordner fehlt</translation>
    </message>
    <message>
        <source>result cannot be read</source>
        <translation>Ergebnis kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>destination cannot be written</source>
        <translation>Ziel kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>destination is the source file</source>
        <translation>Ziel ist die Quelldatei</translation>
    </message>
    <message>
        <source>destination is read-only</source>
        <translation>Ziel ist schreibgeschützt</translation>
    </message>
    <message numerus="yes">
        <source>data ended early: %1 of %n rows decoded</source>
        <translation>
            <numerusform>Daten enden vorzeitig: %1 von %n Zeile dekodiert</numerusform>
            <numerusform>Daten enden vorzeitig: %1 von %n Zeilen dekodiert</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: not a folder name that can be kept</source>
        <translation>%1: kein Ordnername, der beibehalten werden kann</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>Ordner %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not followed</source>
        <translation>%1 ist ein symbolischer Link: wird nicht verfolgt</translation>
    </message>
    <message>
        <source>cannot make the folder %1: a file is in the way</source>
        <translation>Ordner %1 kann nicht angelegt werden: eine Datei steht im Weg</translation>
    </message>
    <message>
        <source>cannot save the folder's new names to disk: %1</source>
        <translation>die neuen Namen des Ordners können nicht auf dem Datenträger gesichert werden: %1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be saved to %1 (access denied)</source>
        <translation>Die Einstellungen konnten nicht in %1 gespeichert werden (Zugriff verweigert)</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged</source>
        <translation>Die Einstellungsdatei %1 ist beschädigt</translation>
    </message>
</context>
</TS>

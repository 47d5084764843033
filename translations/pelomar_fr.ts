<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open Folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>No program could open the folder &quot;%1&quot;. Open it in your file manager.</source>
        <translation>Aucun programme n’a pu ouvrir le dossier « %1 ». Ouvrez-le dans votre gestionnaire de fichiers.</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>at line %1</source>
        <translation>à la ligne %1</translation>
    </message>
    <message>
        <source>Please email screenshot of this message to %1</source>
        <translation>Veuillez envoyer une capture d’écran de ce message par e-mail à %1</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Erreur de l’application</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>Ajouter des fichiers – Ctrl ou Maj pour en sélectionner plusieurs</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Vous avez sélectionné trop de fichiers à ajouter.<byte value="xd"/><byte value="xd"/>Veuillez les ajouter avec le bouton « Ajouter tout le dossier ».</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Veuillez choisir un dossier :</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>Ce fichier n&apos;existe pas.</translation>
    </message>
    <message>
        <source>This is a folder, not a picture.</source>
        <translation>Ceci est un dossier, pas une image.</translation>
    </message>
    <message>
        <source>This file cannot be read.</source>
        <translation>Ce fichier ne peut pas être lu.</translation>
    </message>
    <message>
        <source>This file is not a JPEG picture.</source>
        <translation>Ce fichier n&apos;est pas une image JPEG.</translation>
    </message>
    <message>
        <source>This picture is damaged and cannot be shown.</source>
        <translation>Cette image est endommagée et ne peut pas être affichée.</translation>
    </message>
    <message>
        <source>This picture of %1 x %2 pixels is too large to preview.</source>
        <translation>Cette image de %1 × %2 pixels est trop grande pour un aperçu.</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Voulez-vous que ce logiciel ouvre le dossier où sont rangés ces fichiers d&apos;exemple (pour les regarder avant de travailler avec) ?</translation>
    </message>
    <message>
        <source>JPG Files (%1)</source>
        <translation>Fichiers JPG (%1)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Tous les fichiers (*)</translation>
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
        <translation>Glissez-déposez des fichiers ici. Double-cliquez sur un élément pour le retirer. Tirez la ligne | vers la droite, hors de la fenêtre, pour voir les noms complets.</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>Ajouter des images</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>Ajouter tout le dossier</translation>
    </message>
    <message>
        <source>Start Converting To PNG</source>
        <translation>Convertir en PNG</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Vider la liste</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Charger les exemples</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>Enregistrement</translation>
    </message>
    <message>
        <source>Save results in folder of original file</source>
        <translation>Dans le dossier d&apos;origine</translation>
    </message>
    <message>
        <source>Save results to this folder:</source>
        <translation>Dans ce dossier :</translation>
    </message>
    <message>
        <source>Keep subfolders</source>
        <translation>Garder les sous-dossiers</translation>
    </message>
    <message>
        <source>Files added with a folder keep that folder and its subfolders inside the chosen folder. Files added one by one go into the chosen folder itself.</source>
        <translation>Les fichiers ajoutés avec un dossier gardent ce dossier et ses sous-dossiers dans le dossier choisi. Les fichiers ajoutés un par un vont directement dans le dossier choisi.</translation>
    </message>
    <message>
        <source>Keep file dates</source>
        <translation>Garder les dates</translation>
    </message>
    <message>
        <source>Each PNG gets the date and time its original file was last changed.</source>
        <translation>Chaque PNG reçoit la date et l&apos;heure de la dernière modification de son fichier d&apos;origine.</translation>
    </message>
    <message>
        <source>If a PNG is already there:</source>
        <translation>Si un PNG existe déjà :</translation>
    </message>
    <message>
        <source>If a PNG is already there</source>
        <translation>Si un PNG existe déjà</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>Ajouter un numéro</translation>
    </message>
    <message>
        <source>JPG File(s)</source>
        <translation>Fichiers JPG</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Veuillez choisir un dossier :</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Arrêter la conversion</translation>
    </message>
    <message>
        <source>JPG files to convert</source>
        <translation>Fichiers JPG à convertir</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Progression de la conversion</translation>
    </message>
    <message>
        <source>Add image files</source>
        <translation>Ajouter des images</translation>
    </message>
    <message>
        <source>Add all files in folder</source>
        <translation>Ajouter tous les fichiers du dossier</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Vider la liste</translation>
    </message>
    <message>
        <source>Load sample files</source>
        <translation>Charger les fichiers d&apos;exemple</translation>
    </message>
    <message>
        <source>Save option</source>
        <translation>Option d&apos;enregistrement</translation>
    </message>
    <message>
        <source>Save results to this folder</source>
        <translation>Enregistrer dans ce dossier</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Dossier de destination</translation>
    </message>
    <message>
        <source>Output folder path</source>
        <translation>Chemin du dossier de destination</translation>
    </message>
    <message>
        <source>Choose output folder</source>
        <translation>Choisir le dossier de destination</translation>
    </message>
    <message>
        <source>Conversion stopped</source>
        <translation>Conversion arrêtée</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Conversion terminée</translation>
    </message>
    <message>
        <source>Converted: %1
Could not be converted: %2</source>
        <translation>Convertis : %1
Non convertis : %2</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>Afficher la fenêtre</translation>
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
        <translation>%1 % · %2 restantes — %3</translation>
    </message>
</context>
<context>
    <name>Run</name>
    <message>
        <source>Progress Bar</source>
        <translation>Barre de progression</translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>Aucun fichier ajouté.</translation>
    </message>
    <message>
        <source>Choose where the PNG files go: into a folder or beside each source.</source>
        <translation>Choisissez où vont les fichiers PNG : dans un dossier ou à côté de chaque original.</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>Le dossier n&apos;existe pas. Veuillez en choisir un autre.</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>Traitement : </translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>Veuillez patienter… </translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Terminé.</translation>
    </message>
    <message>
        <source>

Converted, but the file date could not be kept:</source>
        <translation>

Converti, mais la date du fichier n’a pas pu être conservée :</translation>
    </message>
    <message numerus="yes">
        <source>Stopped.

%n of %1 files were converted.</source>
        <translation>
            <numerusform>Arrêté.

%n fichier sur %1 a été converti.</numerusform>
            <numerusform>Arrêté.

%n fichiers sur %1 ont été convertis.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of %1 files could not be converted:</source>
        <translation>
            <numerusform>

%n fichier sur %1 n&apos;a pas pu être converti :</numerusform>
            <numerusform>

%n fichiers sur %1 n&apos;ont pas pu être convertis :</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
and %n more</source>
        <translation>
            <numerusform>
et %n autre</numerusform>
            <numerusform>
et %n autres</numerusform>
        </translation>
    </message>
    <message>
        <source>no space left in the temporary folder %1</source>
        <translation>plus de place dans le dossier temporaire %1</translation>
    </message>
    <message>
        <source>the temporary folder %1 refused the work: %2</source>
        <translation>le dossier temporaire %1 a refusé le travail : %2</translation>
    </message>
    <message>
        <source>converter crashed</source>
        <translation>le convertisseur a planté</translation>
    </message>
    <message>
        <source>converter failed with exit code %1</source>
        <translation>le convertisseur a échoué avec le code de sortie %1</translation>
    </message>
    <message>
        <source>converter wrote no result</source>
        <translation>le convertisseur n’a écrit aucun résultat</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>fichier vide</translation>
    </message>
    <message>
        <source>not a JPEG file</source>
        <translation>pas un fichier JPEG</translation>
    </message>
    <message>
        <source>the file ends too early</source>
        <translation>le fichier s’arrête trop tôt</translation>
    </message>
    <message>
        <source>damaged JPEG data</source>
        <translation>données JPEG endommagées</translation>
    </message>
    <message>
        <source>unsupported kind of JPEG</source>
        <translation>type de JPEG non pris en charge</translation>
    </message>
    <message>
        <source>the picture is too large to convert</source>
        <translation>l’image est trop grande pour être convertie</translation>
    </message>
    <message>
        <source>not enough memory to convert it</source>
        <translation>pas assez de mémoire pour le convertir</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>impossible de le lire</translation>
    </message>
    <message>
        <source>cannot write the PNG</source>
        <translation>impossible d’écrire le PNG</translation>
    </message>
    <message>
        <source>refused by the sandbox</source>
        <translation>refusé par le bac à sable</translation>
    </message>
    <message>
        <source>its PNG has nowhere to go</source>
        <translation>son PNG ne peut être placé nulle part</translation>
    </message>
    <message>
        <source>cannot enter the sandbox</source>
        <translation>impossible d’entrer dans le bac à sable</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>source file missing</source>
        <translation>fichier d’origine manquant</translation>
    </message>
    <message>
        <source>source file cannot be read</source>
        <translation>impossible de lire le fichier d’origine</translation>
    </message>
    <message>
        <source>source file could not be copied</source>
        <translation>impossible de copier le fichier d’origine</translation>
    </message>
    <message>
        <source>converter could not be written</source>
        <translation>impossible d’écrire le convertisseur</translation>
    </message>
    <message>
        <source>converter could not be started</source>
        <translation>impossible de démarrer le convertisseur</translation>
    </message>
    <message>
        <source>converter wrote no valid PNG</source>
        <translation>le convertisseur n’a écrit aucun PNG valide</translation>
    </message>
    <message>
        <source>output folder missing</source>
        <translation>dossier de destination manquant</translation>
    </message>
    <message>
        <source>result cannot be read</source>
        <translation>impossible de lire le résultat</translation>
    </message>
    <message>
        <source>destination cannot be written</source>
        <translation>impossible d’écrire la destination</translation>
    </message>
    <message>
        <source>destination is the source file</source>
        <translation>la destination est le fichier d’origine</translation>
    </message>
    <message>
        <source>destination is read-only</source>
        <translation>la destination est en lecture seule</translation>
    </message>
    <message numerus="yes">
        <source>data ended early: %1 of %n rows decoded</source>
        <translation>
            <numerusform>les données s’arrêtent trop tôt : %1 ligne décodée sur %n</numerusform>
            <numerusform>les données s’arrêtent trop tôt : %1 lignes décodées sur %n</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: not a folder name that can be kept</source>
        <translation>%1 : ce nom de dossier ne peut pas être gardé</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>impossible de créer le dossier %1 : %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not followed</source>
        <translation>%1 est un lien symbolique : non suivi</translation>
    </message>
    <message>
        <source>cannot make the folder %1: a file is in the way</source>
        <translation>impossible de créer le dossier %1 : un fichier occupe la place</translation>
    </message>
    <message>
        <source>cannot save the folder's new names to disk: %1</source>
        <translation>impossible d’enregistrer sur le disque les nouveaux noms du dossier : %1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be saved to %1 (access denied)</source>
        <translation>Impossible d’enregistrer les réglages dans %1 (accès refusé)</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged</source>
        <translation>Le fichier de réglages %1 est endommagé</translation>
    </message>
</context>
</TS>

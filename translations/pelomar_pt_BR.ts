<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open Folder</source>
        <translation>Abrir pasta</translation>
    </message>
    <message>
        <source>No program could open the folder &quot;%1&quot;. Open it in your file manager.</source>
        <translation>Nenhum programa conseguiu abrir a pasta &quot;%1&quot;. Abra-a no seu gerenciador de arquivos.</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>at line %1</source>
        <translation>na linha %1</translation>
    </message>
    <message>
        <source>Please email screenshot of this message to %1</source>
        <translation>Envie uma captura de tela desta mensagem por e-mail para %1</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Erro do aplicativo</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erro desconhecido</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>Adicionar arquivo(s) - Segure Ctrl ou Shift para escolher vários</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Você selecionou arquivos demais para adicionar.<byte value="xd"/><byte value="xd"/>Tente adicioná-los pelo botão &quot;Adicionar toda a pasta&quot;.</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Selecione uma pasta:</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>Este arquivo não existe.</translation>
    </message>
    <message>
        <source>This is a folder, not a picture.</source>
        <translation>Isto é uma pasta, não uma imagem.</translation>
    </message>
    <message>
        <source>This file cannot be read.</source>
        <translation>Não é possível ler este arquivo.</translation>
    </message>
    <message>
        <source>This file is not a JPEG picture.</source>
        <translation>Este arquivo não é uma imagem JPEG.</translation>
    </message>
    <message>
        <source>This picture is damaged and cannot be shown.</source>
        <translation>Esta imagem está danificada e não pode ser exibida.</translation>
    </message>
    <message>
        <source>This picture of %1 x %2 pixels is too large to preview.</source>
        <translation>Esta imagem de %1 × %2 pixels é grande demais para a prévia.</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Deseja que o programa abra a pasta onde estão estes arquivos de exemplo (para vê-los antes de trabalhar com eles)?</translation>
    </message>
    <message>
        <source>JPG Files (%1)</source>
        <translation>Arquivos JPG (%1)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Todos os arquivos (*)</translation>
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
        <translation>Arraste e solte arquivos aqui. Clique duas vezes em um item para removê-lo. Mova a linha | para a direita, para fora da janela, para ver os nomes completos.</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>Adicionar imagens</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>Adicionar toda a pasta</translation>
    </message>
    <message>
        <source>Start Converting To PNG</source>
        <translation>Converter para PNG</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Limpar lista</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Carregar exemplos</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>Onde salvar</translation>
    </message>
    <message>
        <source>Save results in folder of original file</source>
        <translation>Na pasta do original</translation>
    </message>
    <message>
        <source>Save results to this folder:</source>
        <translation>Nesta pasta:</translation>
    </message>
    <message>
        <source>Keep subfolders</source>
        <translation>Manter subpastas</translation>
    </message>
    <message>
        <source>Files added with a folder keep that folder and its subfolders inside the chosen folder. Files added one by one go into the chosen folder itself.</source>
        <translation>Arquivos adicionados com uma pasta mantêm essa pasta e suas subpastas dentro da pasta escolhida. Arquivos adicionados um a um vão direto para a pasta escolhida.</translation>
    </message>
    <message>
        <source>Keep file dates</source>
        <translation>Manter datas</translation>
    </message>
    <message>
        <source>Each PNG gets the date and time its original file was last changed.</source>
        <translation>Cada PNG recebe a data e a hora da última alteração do seu arquivo original.</translation>
    </message>
    <message>
        <source>If a PNG is already there:</source>
        <translation>Se já houver um PNG:</translation>
    </message>
    <message>
        <source>If a PNG is already there</source>
        <translation>Se já houver um PNG</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Substituir</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Ignorar</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>Adicionar um número</translation>
    </message>
    <message>
        <source>JPG File(s)</source>
        <translation>Arquivo(s) JPG</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Selecione uma pasta:</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Parar conversão</translation>
    </message>
    <message>
        <source>JPG files to convert</source>
        <translation>Arquivos JPG a converter</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Progresso da conversão</translation>
    </message>
    <message>
        <source>Add image files</source>
        <translation>Adicionar imagens</translation>
    </message>
    <message>
        <source>Add all files in folder</source>
        <translation>Adicionar todos os arquivos da pasta</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Limpar lista</translation>
    </message>
    <message>
        <source>Load sample files</source>
        <translation>Carregar arquivos de exemplo</translation>
    </message>
    <message>
        <source>Save option</source>
        <translation>Opção de salvamento</translation>
    </message>
    <message>
        <source>Save results to this folder</source>
        <translation>Salvar nesta pasta</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Pasta de destino</translation>
    </message>
    <message>
        <source>Output folder path</source>
        <translation>Caminho da pasta de destino</translation>
    </message>
    <message>
        <source>Choose output folder</source>
        <translation>Escolher pasta de destino</translation>
    </message>
    <message>
        <source>Conversion stopped</source>
        <translation>Conversão interrompida</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Conversão concluída</translation>
    </message>
    <message>
        <source>Converted: %1
Could not be converted: %2</source>
        <translation>Convertidos: %1
Não convertidos: %2</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>Mostrar a janela</translation>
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
        <translation>%1% · faltam %2 — %3</translation>
    </message>
</context>
<context>
    <name>Run</name>
    <message>
        <source>Progress Bar</source>
        <translation>Barra de progresso</translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>Nenhum arquivo adicionado.</translation>
    </message>
    <message>
        <source>Choose where the PNG files go: into a folder or beside each source.</source>
        <translation>Escolha para onde vão os arquivos PNG: para uma pasta ou ao lado de cada original.</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>A pasta não existe. Selecione outra pasta.</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>Processando: </translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>Aguarde… </translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Concluído.</translation>
    </message>
    <message>
        <source>

Converted, but the file date could not be kept:</source>
        <translation>

Convertido, mas não foi possível manter a data do arquivo:</translation>
    </message>
    <message numerus="yes">
        <source>Stopped.

%n of %1 files were converted.</source>
        <translation>
            <numerusform>Parado.

%n de %1 arquivos foi convertido.</numerusform>
            <numerusform>Parado.

%n de %1 arquivos foram convertidos.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of %1 files could not be converted:</source>
        <translation>
            <numerusform>

%n de %1 arquivos não pôde ser convertido:</numerusform>
            <numerusform>

%n de %1 arquivos não puderam ser convertidos:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
and %n more</source>
        <translation>
            <numerusform>
e mais %n</numerusform>
            <numerusform>
e mais %n</numerusform>
        </translation>
    </message>
    <message>
        <source>no space left in the temporary folder %1</source>
        <translation>sem espaço na pasta temporária %1</translation>
    </message>
    <message>
        <source>the temporary folder %1 refused the work: %2</source>
        <translation>a pasta temporária %1 recusou o trabalho: %2</translation>
    </message>
    <message>
        <source>converter crashed</source>
        <translation>o conversor travou</translation>
    </message>
    <message>
        <source>converter failed with exit code %1</source>
        <translation>o conversor falhou com o código de saída %1</translation>
    </message>
    <message>
        <source>converter wrote no result</source>
        <translation>o conversor não gravou nenhum resultado</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>arquivo vazio</translation>
    </message>
    <message>
        <source>not a JPEG file</source>
        <translation>não é um arquivo JPEG</translation>
    </message>
    <message>
        <source>the file ends too early</source>
        <translation>o arquivo termina antes do tempo</translation>
    </message>
    <message>
        <source>damaged JPEG data</source>
        <translation>dados JPEG danificados</translation>
    </message>
    <message>
        <source>unsupported kind of JPEG</source>
        <translation>tipo de JPEG não suportado</translation>
    </message>
    <message>
        <source>the picture is too large to convert</source>
        <translation>a imagem é grande demais para ser convertida</translation>
    </message>
    <message>
        <source>not enough memory to convert it</source>
        <translation>memória insuficiente para convertê-lo</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>não é possível lê-lo</translation>
    </message>
    <message>
        <source>cannot write the PNG</source>
        <translation>não é possível gravar o PNG</translation>
    </message>
    <message>
        <source>refused by the sandbox</source>
        <translation>recusado pela sandbox</translation>
    </message>
    <message>
        <source>its PNG has nowhere to go</source>
        <translation>o PNG não tem onde ser salvo</translation>
    </message>
    <message>
        <source>cannot enter the sandbox</source>
        <translation>não é possível entrar na sandbox</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>source file missing</source>
        <translation>arquivo original ausente</translation>
    </message>
    <message>
        <source>source file cannot be read</source>
        <translation>não é possível ler o arquivo original</translation>
    </message>
    <message>
        <source>source file could not be copied</source>
        <translation>não foi possível copiar o arquivo original</translation>
    </message>
    <message>
        <source>converter could not be written</source>
        <translation>não foi possível gravar o conversor</translation>
    </message>
    <message>
        <source>converter could not be started</source>
        <translation>não foi possível iniciar o conversor</translation>
    </message>
    <message>
        <source>converter wrote no valid PNG</source>
        <translation>o conversor não gravou um PNG válido</translation>
    </message>
    <message>
        <source>output folder missing</source>
        <translation>pasta de destino ausente</translation>
    </message>
    <message>
        <source>result cannot be read</source>
        <translation>não é possível ler o resultado</translation>
    </message>
    <message>
        <source>destination cannot be written</source>
        <translation>não é possível gravar no destino</translation>
    </message>
    <message>
        <source>destination is the source file</source>
        <translation>o destino é o arquivo original</translation>
    </message>
    <message>
        <source>destination is read-only</source>
        <translation>o destino é somente leitura</translation>
    </message>
    <message numerus="yes">
        <source>data ended early: %1 of %n rows decoded</source>
        <translation>
            <numerusform>os dados terminaram antes do tempo: decodificadas %1 de %n linha</numerusform>
            <numerusform>os dados terminaram antes do tempo: decodificadas %1 de %n linhas</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: not a folder name that can be kept</source>
        <translation>%1: não é um nome de pasta que possa ser mantido</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>não é possível criar a pasta %1: %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not followed</source>
        <translation>%1 é um link simbólico: não seguido</translation>
    </message>
    <message>
        <source>cannot make the folder %1: a file is in the way</source>
        <translation>não é possível criar a pasta %1: há um arquivo no lugar</translation>
    </message>
    <message>
        <source>cannot save the folder's new names to disk: %1</source>
        <translation>não é possível salvar no disco os novos nomes da pasta: %1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be saved to %1 (access denied)</source>
        <translation>Não foi possível salvar as configurações em %1 (acesso negado)</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged</source>
        <translation>O arquivo de configurações %1 está danificado</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open Folder</source>
        <translation>フォルダーを開く</translation>
    </message>
    <message>
        <source>No program could open the folder &quot;%1&quot;. Open it in your file manager.</source>
        <translation>フォルダー「%1」を開けるプログラムがありませんでした。ファイルマネージャーで開いてください。</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>at line %1</source>
        <translation>%1 行目</translation>
    </message>
    <message>
        <source>Please email screenshot of this message to %1</source>
        <translation>このメッセージのスクリーンショットを %1 宛てにメールでお送りください。</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>アプリケーションエラー</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>不明なエラー</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>ファイルの追加（Ctrl キーか Shift キーを押しながら選ぶと複数選択できます）</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>追加するファイルの選択が多すぎます。<byte value="xd"/><byte value="xd"/>「フォルダー内の全ファイルを追加」ボタンで追加してください。</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>フォルダーを選択してください：</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>このファイルは存在しません。</translation>
    </message>
    <message>
        <source>This is a folder, not a picture.</source>
        <translation>これはフォルダーで、画像ではありません。</translation>
    </message>
    <message>
        <source>This file cannot be read.</source>
        <translation>このファイルを読み込めません。</translation>
    </message>
    <message>
        <source>This file is not a JPEG picture.</source>
        <translation>このファイルは JPEG 画像ではありません。</translation>
    </message>
    <message>
        <source>This picture is damaged and cannot be shown.</source>
        <translation>この画像は壊れているため表示できません。</translation>
    </message>
    <message>
        <source>This picture of %1 x %2 pixels is too large to preview.</source>
        <translation>この画像は %1 × %2 ピクセルあり、プレビューするには大きすぎます。</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>サンプルファイルが保存されているフォルダーを開きますか？（作業の前に内容を確認できます）</translation>
    </message>
    <message>
        <source>JPG Files (%1)</source>
        <translation>JPG ファイル (%1)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>すべてのファイル (*)</translation>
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
        <translation>ここにファイルをドラッグ＆ドロップしてください。項目をダブルクリックすると削除されます。「|」の線をウィンドウの右外まで動かすと、名前全体が表示されます。</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>画像ファイルを追加</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>フォルダー内の全ファイルを追加</translation>
    </message>
    <message>
        <source>Start Converting To PNG</source>
        <translation>PNG への変換を開始</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>リストを消去</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>サンプルファイルを読み込む</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>保存先</translation>
    </message>
    <message>
        <source>Save results in folder of original file</source>
        <translation>元のファイルと同じフォルダーに保存</translation>
    </message>
    <message>
        <source>Save results to this folder:</source>
        <translation>次のフォルダーに保存：</translation>
    </message>
    <message>
        <source>Keep subfolders</source>
        <translation>サブフォルダーを保持</translation>
    </message>
    <message>
        <source>Files added with a folder keep that folder and its subfolders inside the chosen folder. Files added one by one go into the chosen folder itself.</source>
        <translation>フォルダーごと追加したファイルは、そのフォルダーとサブフォルダーを選択したフォルダー内に保ちます。1 つずつ追加したファイルは選択したフォルダーに直接入ります。</translation>
    </message>
    <message>
        <source>Keep file dates</source>
        <translation>ファイルの日時を保持</translation>
    </message>
    <message>
        <source>Each PNG gets the date and time its original file was last changed.</source>
        <translation>各 PNG に元のファイルの最終更新日時を付けます。</translation>
    </message>
    <message>
        <source>If a PNG is already there:</source>
        <translation>PNG が既にある場合：</translation>
    </message>
    <message>
        <source>If a PNG is already there</source>
        <translation>PNG が既にある場合</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>置き換える</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>番号を付ける</translation>
    </message>
    <message>
        <source>JPG File(s)</source>
        <translation>JPG ファイル</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>フォルダーを選択してください：</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>変換を中止</translation>
    </message>
    <message>
        <source>JPG files to convert</source>
        <translation>変換する JPG ファイル</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>変換の進行状況</translation>
    </message>
    <message>
        <source>Add image files</source>
        <translation>画像ファイルを追加</translation>
    </message>
    <message>
        <source>Add all files in folder</source>
        <translation>フォルダー内の全ファイルを追加</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>リストを消去</translation>
    </message>
    <message>
        <source>Load sample files</source>
        <translation>サンプルファイルを読み込む</translation>
    </message>
    <message>
        <source>Save option</source>
        <translation>保存先</translation>
    </message>
    <message>
        <source>Save results to this folder</source>
        <translation>次のフォルダーに保存</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>出力フォルダー</translation>
    </message>
    <message>
        <source>Output folder path</source>
        <translation>出力フォルダーのパス</translation>
    </message>
    <message>
        <source>Choose output folder</source>
        <translation>出力フォルダーを選択</translation>
    </message>
    <message>
        <source>Conversion stopped</source>
        <translation>変換を中止しました</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>変換が終わりました</translation>
    </message>
    <message>
        <source>Converted: %1
Could not be converted: %2</source>
        <translation>変換済み: %1
変換できなかったもの: %2</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>ウィンドウを表示</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 分</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 時間 %2 分</translation>
    </message>
    <message>
        <source>%1 % — %2</source>
        <translation>%1% — %2</translation>
    </message>
    <message>
        <source>%1 % · %2 left — %3</source>
        <translation>%1% · 残り %2 — %3</translation>
    </message>
</context>
<context>
    <name>Run</name>
    <message>
        <source>Progress Bar</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>ファイルが追加されていません。</translation>
    </message>
    <message>
        <source>Choose where the PNG files go: into a folder or beside each source.</source>
        <translation>PNG ファイルの保存先を選んでください（フォルダー内か、各元ファイルと同じ場所）。</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>フォルダーが存在しません。別のフォルダーを選択してください。</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>処理中：</translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>お待ちください… </translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>完了しました。</translation>
    </message>
    <message>
        <source>

Converted, but the file date could not be kept:</source>
        <translation>

変換しましたが、ファイルの日付を保持できませんでした：</translation>
    </message>
    <message numerus="yes">
        <source>Stopped.

%n of %1 files were converted.</source>
        <translation>
            <numerusform>中止しました。

%1 個中 %n 個のファイルを変換しました。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of %1 files could not be converted:</source>
        <translation>
            <numerusform>

%1 個中 %n 個のファイルを変換できませんでした：</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
and %n more</source>
        <translation>
            <numerusform>
ほか %n 個</numerusform>
        </translation>
    </message>
    <message>
        <source>no space left in the temporary folder %1</source>
        <translation>一時フォルダー %1 に空き容量がありません</translation>
    </message>
    <message>
        <source>the temporary folder %1 refused the work: %2</source>
        <translation>一時フォルダー %1 が処理を拒否しました：%2</translation>
    </message>
    <message>
        <source>converter crashed</source>
        <translation>変換プログラムがクラッシュしました</translation>
    </message>
    <message>
        <source>converter failed with exit code %1</source>
        <translation>変換プログラムが終了コード %1 で失敗しました</translation>
    </message>
    <message>
        <source>converter wrote no result</source>
        <translation>変換プログラムが結果を書き込みませんでした</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>空のファイルです</translation>
    </message>
    <message>
        <source>not a JPEG file</source>
        <translation>JPEG ファイルではありません</translation>
    </message>
    <message>
        <source>the file ends too early</source>
        <translation>ファイルが途中で終わっています</translation>
    </message>
    <message>
        <source>damaged JPEG data</source>
        <translation>JPEG データが壊れています</translation>
    </message>
    <message>
        <source>unsupported kind of JPEG</source>
        <translation>対応していない種類の JPEG です</translation>
    </message>
    <message>
        <source>the picture is too large to convert</source>
        <translation>画像が大きすぎて変換できません</translation>
    </message>
    <message>
        <source>not enough memory to convert it</source>
        <translation>変換に必要なメモリーが足りません</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>読み込めません</translation>
    </message>
    <message>
        <source>cannot write the PNG</source>
        <translation>PNG を書き込めません</translation>
    </message>
    <message>
        <source>refused by the sandbox</source>
        <translation>サンドボックスに拒否されました</translation>
    </message>
    <message>
        <source>its PNG has nowhere to go</source>
        <translation>PNG の保存先がありません</translation>
    </message>
    <message>
        <source>cannot enter the sandbox</source>
        <translation>サンドボックスに入れません</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>source file missing</source>
        <translation>元のファイルがありません</translation>
    </message>
    <message>
        <source>source file cannot be read</source>
        <translation>元のファイルを読み込めません</translation>
    </message>
    <message>
        <source>source file could not be copied</source>
        <translation>元のファイルをコピーできませんでした</translation>
    </message>
    <message>
        <source>converter could not be written</source>
        <translation>変換プログラムを書き込めませんでした</translation>
    </message>
    <message>
        <source>converter could not be started</source>
        <translation>変換プログラムを起動できませんでした</translation>
    </message>
    <message>
        <source>converter wrote no valid PNG</source>
        <translation>変換プログラムが有効な PNG を書き込みませんでした</translation>
    </message>
    <message>
        <source>output folder missing</source>
        <translation>出力フォルダーがありません</translation>
    </message>
    <message>
        <source>result cannot be read</source>
        <translation>結果を読み込めません</translation>
    </message>
    <message>
        <source>destination cannot be written</source>
        <translation>保存先に書き込めません</translation>
    </message>
    <message>
        <source>destination is the source file</source>
        <translation>保存先が元のファイルです</translation>
    </message>
    <message>
        <source>destination is read-only</source>
        <translation>保存先は読み取り専用です</translation>
    </message>
    <message numerus="yes">
        <source>data ended early: %1 of %n rows decoded</source>
        <translation>
            <numerusform>データが途中で終わっています：%n 行中 %1 行をデコードしました</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: not a folder name that can be kept</source>
        <translation>%1：保持できるフォルダー名ではありません</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>フォルダー %1 を作成できません：%2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not followed</source>
        <translation>%1 はシンボリックリンクです：たどりません</translation>
    </message>
    <message>
        <source>cannot make the folder %1: a file is in the way</source>
        <translation>フォルダー %1 を作成できません：同じ名前のファイルがあります</translation>
    </message>
    <message>
        <source>cannot save the folder's new names to disk: %1</source>
        <translation>フォルダーの新しい名前をディスクに保存できません：%1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings could not be saved to %1 (access denied)</source>
        <translation>設定を %1 に保存できませんでした（アクセスが拒否されました）</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged</source>
        <translation>設定ファイル %1 が壊れています</translation>
    </message>
</context>
</TS>

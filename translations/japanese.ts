<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Constants</name>
    <message>
        <source>A4 (210×297 mm)</source>
        <translation>A4（210×297 mm）</translation>
    </message>
    <message>
        <source>Letter (216×279 mm)</source>
        <translation>レター（216×279 mm）</translation>
    </message>
    <message>
        <source>4R (4×6 in)</source>
        <translation>4R（4×6 インチ）</translation>
    </message>
    <message>
        <source>5R (5×7 in)</source>
        <translation>5R（5×7 インチ）</translation>
    </message>
    <message>
        <source>A4 Landscape (297×210 mm)</source>
        <translation>A4 横向き（297×210 mm）</translation>
    </message>
    <message>
        <source>Letter Landscape (279×216 mm)</source>
        <translation>レター 横向き（279×216 mm）</translation>
    </message>
    <message>
        <source>4R Landscape (6×4 in)</source>
        <translation>4R 横向き（6×4 インチ）</translation>
    </message>
    <message>
        <source>5R Landscape (7×5 in)</source>
        <translation>5R 横向き（7×5 インチ）</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>全体を表示</translation>
    </message>
    <message>
        <source>Fill (center)</source>
        <translation>トリミング（中央）</translation>
    </message>
    <message>
        <source>Fill (left/top)</source>
        <translation>トリミング（左／上）</translation>
    </message>
    <message>
        <source>Fill (right/bottom)</source>
        <translation>トリミング（右／下）</translation>
    </message>
    <message>
        <source>A3 (297×420 mm)</source>
        <translation>A3（297×420 mm）</translation>
    </message>
    <message>
        <source>A3 Landscape (420×297 mm)</source>
        <translation>A3 横向き（420×297 mm）</translation>
    </message>
    <message>
        <source>A5 (148×210 mm)</source>
        <translation>A5（148×210 mm）</translation>
    </message>
    <message>
        <source>A5 Landscape (210×148 mm)</source>
        <translation>A5 横向き（210×148 mm）</translation>
    </message>
    <message>
        <source>B5 JIS (182×257 mm)</source>
        <translation>B5（182×257 mm）</translation>
    </message>
    <message>
        <source>B5 JIS Landscape (257×182 mm)</source>
        <translation>B5 横向き（257×182 mm）</translation>
    </message>
    <message>
        <source>Legal (8.5×14 in)</source>
        <translation>リーガル（8.5×14 インチ）</translation>
    </message>
    <message>
        <source>Legal Landscape (14×8.5 in)</source>
        <translation>リーガル 横向き（14×8.5 インチ）</translation>
    </message>
    <message>
        <source>Tabloid (11×17 in)</source>
        <translation>タブロイド（11×17 インチ）</translation>
    </message>
    <message>
        <source>Tabloid Landscape (17×11 in)</source>
        <translation>タブロイド 横向き（17×11 インチ）</translation>
    </message>
    <message>
        <source>8×10 in</source>
        <translation>8×10 インチ</translation>
    </message>
    <message>
        <source>8×10 in Landscape (10×8 in)</source>
        <translation>8×10 インチ 横向き（10×8 インチ）</translation>
    </message>
</context>
<context>
    <name>tabulon::CaptionPanel</name>
    <message>
        <source>White</source>
        <translation>白</translation>
    </message>
    <message>
        <source>Custom...</source>
        <translation>カスタム...</translation>
    </message>
    <message>
        <source>Captions</source>
        <translation>キャプション</translation>
    </message>
    <message>
        <source>Each line of text is a line of the caption; the details are put in with the box below. A detail the photo lacks shows nothing, and a line left with nothing is left out.</source>
        <translation>テキストの各行がキャプションの各行になります。写真の情報は下のボックスから挿入します。写真にない情報は何も表示せず、何も残らない行は省かれます。</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>テキスト:</translation>
    </message>
    <message>
        <source>Not a detail the caption can show: {}</source>
        <translation>キャプションに表示できる情報ではありません: {}</translation>
    </message>
    <message>
        <source>Insert a detail...</source>
        <translation>情報を挿入...</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>File name without extension</source>
        <translation>拡張子なしのファイル名</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>Number in the project</source>
        <translation>プロジェクト内の番号</translation>
    </message>
    <message>
        <source>Date taken</source>
        <translation>撮影日時</translation>
    </message>
    <message>
        <source>Day taken (2015-04-29)</source>
        <translation>撮影日（2015-04-29）</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>カメラ</translation>
    </message>
    <message>
        <source>Lens</source>
        <translation>レンズ</translation>
    </message>
    <message>
        <source>Exposure time</source>
        <translation>露出時間</translation>
    </message>
    <message>
        <source>Aperture</source>
        <translation>絞り値</translation>
    </message>
    <message>
        <source>Sensitivity (ISO)</source>
        <translation>感度</translation>
    </message>
    <message>
        <source>Focal length</source>
        <translation>焦点距離</translation>
    </message>
    <message>
        <source>As stored ({})</source>
        <translation>記録のまま（{}）</translation>
    </message>
    <message>
        <source>ISO 8601 ({})</source>
        <translation>国際規格（{}）</translation>
    </message>
    <message>
        <source>How the date taken is written</source>
        <translation>撮影日時の書き方</translation>
    </message>
    <message>
        <source>No limit</source>
        <translation>制限なし</translation>
    </message>
    <message>
        <source>Longer file names are shortened in the middle to this many lines.</source>
        <translation>これより長いファイル名は、中央を省略してこの行数に収めます。</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>日付:</translation>
    </message>
    <message>
        <source>Name lines:</source>
        <translation>名前の行数:</translation>
    </message>
    <message>
        <source> pt</source>
        <translation> ポイント</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>黒</translation>
    </message>
    <message>
        <source>Dark grey</source>
        <translation>濃い灰色</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>灰色</translation>
    </message>
    <message>
        <source>Navy</source>
        <translation>紺</translation>
    </message>
    <message>
        <source>Dark red</source>
        <translation>濃い赤</translation>
    </message>
    <message>
        <source>Dark green</source>
        <translation>濃い緑</translation>
    </message>
    <message>
        <source>Brown</source>
        <translation>茶色</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>サイズ:</translation>
    </message>
    <message>
        <source>Colour:</source>
        <translation>色:</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>左揃え</translation>
    </message>
    <message>
        <source>Centre</source>
        <translation>中央揃え</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>右揃え</translation>
    </message>
    <message>
        <source>Below</source>
        <translation>写真の下</translation>
    </message>
    <message>
        <source>Above</source>
        <translation>写真の上</translation>
    </message>
    <message>
        <source>Align:</source>
        <translation>配置:</translation>
    </message>
    <message>
        <source>Position:</source>
        <translation>位置:</translation>
    </message>
    <message>
        <source>Caption Date Format</source>
        <translation>キャプションの日付形式</translation>
    </message>
    <message>
        <source>Caption Name Lines</source>
        <translation>キャプションの名前の行数</translation>
    </message>
    <message>
        <source>Caption Size</source>
        <translation>キャプションのサイズ</translation>
    </message>
    <message>
        <source>Caption Colour</source>
        <translation>キャプションの色</translation>
    </message>
    <message>
        <source>Caption Alignment</source>
        <translation>キャプションの配置</translation>
    </message>
    <message>
        <source>Caption Position</source>
        <translation>キャプションの位置</translation>
    </message>
    <message>
        <source>Caption Text</source>
        <translation>キャプションのテキスト</translation>
    </message>
</context>
<context>
    <name>tabulon::FontDialog</name>
    <message>
        <source>Select Font</source>
        <translation>フォントを選択</translation>
    </message>
    <message>
        <source>Font:</source>
        <translation>フォント：</translation>
    </message>
    <message>
        <source>Search fonts</source>
        <translation>フォントを検索</translation>
    </message>
    <message>
        <source>Style:</source>
        <translation>スタイル：</translation>
    </message>
    <message>
        <source>The quick brown fox</source>
        <translation>写真の一覧 2024</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>サイズ：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>tabulon::MainWindow</name>
    <message>
        <source>Untitled</source>
        <translation>無題</translation>
    </message>
    <message>
        <source>1 image in the project.</source>
        <translation>プロジェクトの画像は 1 枚です。</translation>
    </message>
    <message>
        <source>{} images in the project.</source>
        <translation>プロジェクトの画像は {} 枚です。</translation>
    </message>
    <message>
        <source>Searchable text</source>
        <translation>検索できるテキスト</translation>
    </message>
    <message>
        <source>Captions, page numbers, header and footer go into the PDF as text that can be searched and copied.</source>
        <translation>キャプション、ページ番号、ヘッダーとフッターを、検索やコピーができるテキストとして PDF に入れます。</translation>
    </message>
    <message>
        <source>Tabulon</source>
        <translation>Tabulon</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Step 1:</source>
        <translation>ステップ1：</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>画像を追加</translation>
    </message>
    <message>
        <source>Replace Images</source>
        <translation>画像を入れ替え</translation>
    </message>
    <message>
        <source>Remove All Images</source>
        <translation>すべての画像をリストから外す</translation>
    </message>
    <message>
        <source>Step 2:</source>
        <translation>ステップ2：</translation>
    </message>
    <message>
        <source>Paper size:</source>
        <translation>用紙サイズ：</translation>
    </message>
    <message>
        <source>Image layout:</source>
        <translation>レイアウト：</translation>
    </message>
    <message>
        <source>Image fit:</source>
        <translation>画像の収め方：</translation>
    </message>
    <message>
        <source>Step 3:</source>
        <translation>ステップ3：</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>エクスポート</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>Date Taken</source>
        <translation>撮影日時</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>手動</translation>
    </message>
    <message>
        <source>Ascending</source>
        <translation>昇順</translation>
    </message>
    <message>
        <source>Descending</source>
        <translation>降順</translation>
    </message>
    <message>
        <source>Sort by:</source>
        <translation>並べ替え：</translation>
    </message>
    <message>
        <source>Order:</source>
        <translation>順序：</translation>
    </message>
    <message>
        <source>No images selected.</source>
        <translation>画像が選択されていません。</translation>
    </message>
    <message>
        <source>Add images to enable.</source>
        <translation>画像を追加すると使えるようになります。</translation>
    </message>
    <message>
        <source>Add images to enable exporting.</source>
        <translation>画像を追加するとエクスポートできるようになります。</translation>
    </message>
    <message>
        <source>Select Images</source>
        <translation>画像を選択</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.heic *.heif *.webp)</source>
        <translation>画像 (*.png *.jpg *.jpeg *.heic *.heif *.webp)</translation>
    </message>
    <message>
        <source>Loading {} images...</source>
        <translation>{} 枚の画像を読み込んでいます...</translation>
    </message>
    <message>
        <source>Are you sure you want to remove all images?</source>
        <translation>すべての画像をリストから外しますか？（ファイルは削除されません）</translation>
    </message>
    <message>
        <source>Change Image Fit</source>
        <translation>画像の収め方の変更</translation>
    </message>
    <message>
        <source>This will clear per-image image fit overrides. Do you wish to continue?</source>
        <translation>画像ごとに設定した収め方はすべて解除されます。続行しますか？</translation>
    </message>
    <message>
        <source>Change Sorting Mode</source>
        <translation>並べ替え方法の変更</translation>
    </message>
    <message>
        <source>This will overwrite your manual order. Do you wish to continue?</source>
        <translation>手動で並べた順序は失われます。続行しますか？</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Save Project</source>
        <translation>プロジェクトを保存(&amp;S)</translation>
    </message>
    <message>
        <source>Save Project As</source>
        <translation>名前を付けてプロジェクトを保存</translation>
    </message>
    <message>
        <source>Load Project</source>
        <translation>プロジェクトを開く</translation>
    </message>
    <message>
        <source>&amp;Close Project</source>
        <translation>プロジェクトを閉じる(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>設定(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Metadata Fields</source>
        <translation>印刷する情報(&amp;M)</translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation>撮影日時</translation>
    </message>
    <message>
        <source>Page Numbers</source>
        <translation>ページ番号</translation>
    </message>
    <message>
        <source>&amp;Languages</source>
        <translation>言語(&amp;L)</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>&amp;Font...</source>
        <translation>フォント(&amp;F)...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>Send &amp;Feedback</source>
        <translation>フィードバックを送る(&amp;F)</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Tabulon について</translation>
    </message>
    <message>
        <source>&amp;Visit our website</source>
        <translation>ウェブサイトを見る(&amp;V)</translation>
    </message>
    <message>
        <source>Unable to open web browser</source>
        <translation>ウェブブラウザーを開けません</translation>
    </message>
    <message>
        <source>Tabulon could not open your web browser automatically.</source>
        <translation>Tabulon はウェブブラウザーを自動で開けませんでした。</translation>
    </message>
    <message>
        <source>Please copy the link below and paste it into your browser.</source>
        <translation>下のリンクをコピーして、ブラウザーのアドレス欄に貼り付けてください。</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>リンクをコピー</translation>
    </message>
    <message>
        <source>Tabulon — Arrange and print your photos in beautiful grids.
Version: {}
© {} {}. All rights reserved.
For any enquiries, feedback, or problem reports, please contact us at:
{}
{}</source>
        <translation>Tabulon — 写真をきれいなグリッドに並べて印刷。
バージョン：{}
© {} {}&#x3000;無断転載を禁じます。
お問い合わせ、ご意見、不具合のご報告は、こちらまでご連絡ください：
{}
{}</translation>
    </message>
    <message>
        <source>Thank you for using Tabulon!</source>
        <translation>Tabulon をご利用いただき、ありがとうございます。</translation>
    </message>
    <message>
        <source>Switching languages requires closing the program. The current project will be saved automatically and will be loaded automatically the next time the program is opened.</source>
        <translation>言語を切り替えるには、プログラムをいったん終了する必要があります。現在のプロジェクトは自動的に保存され、次回の起動時に自動的に読み込まれます。</translation>
    </message>
    <message>
        <source>Once the program is closed, please reopen the program manually.</source>
        <translation>プログラムが終了したら、もう一度手動で起動してください。</translation>
    </message>
    <message>
        <source>Do you wish continue?</source>
        <translation>続行しますか？</translation>
    </message>
    <message>
        <source>Restart Required</source>
        <translation>再起動が必要です</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>ズーム</translation>
    </message>
    <message>
        <source>Reset Zoom</source>
        <translation>ズームをリセット</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>ページ</translation>
    </message>
    <message>
        <source>Scale: {}</source>
        <translation>倍率：{}</translation>
    </message>
    <message>
        <source>Click the &apos;Add Images&apos; button to select photos.</source>
        <translation>「画像を追加」ボタンをクリックして写真を選んでください。</translation>
    </message>
    <message>
        <source>Loading Images...</source>
        <translation>画像を読み込んでいます...</translation>
    </message>
    <message>
        <source>Preview failed.</source>
        <translation>プレビューを表示できませんでした。</translation>
    </message>
    <message>
        <source>No images to export.</source>
        <translation>エクスポートする画像がありません。</translation>
    </message>
    <message>
        <source>Save {}</source>
        <translation>{} 形式で保存</translation>
    </message>
    <message>
        <source>JPG Files (*.jpg)</source>
        <translation>JPG ファイル (*.jpg)</translation>
    </message>
    <message>
        <source>PNG Files (*.png)</source>
        <translation>PNG ファイル (*.png)</translation>
    </message>
    <message>
        <source>{} Files (*.{})</source>
        <translation>{} ファイル (*.{})</translation>
    </message>
    <message>
        <source>No pages generated to export.</source>
        <translation>エクスポートするページを作成できませんでした。</translation>
    </message>
    <message>
        <source>Exported {} JPG files to {}_N.jpg successfully!</source>
        <translation>{} 個の JPG ファイルを {}_N.jpg としてエクスポートしました。</translation>
    </message>
    <message>
        <source>Exported {} PNG files to {}_N.png successfully!</source>
        <translation>{} 個の PNG ファイルを {}_N.png としてエクスポートしました。</translation>
    </message>
    <message>
        <source>Exported to {} successfully!</source>
        <translation>{} にエクスポートしました。</translation>
    </message>
    <message>
        <source>Failed to export to {} due to an error.</source>
        <translation>エラーのため、{} にエクスポートできませんでした。</translation>
    </message>
    <message>
        <source>Export refused: {} is one of the images being exported.</source>
        <translation>エクスポートを中止しました：{} はエクスポートする画像の一つです。</translation>
    </message>
    <message>
        <source>Tabulon Files (*{})</source>
        <translation>Tabulon ファイル (*{})</translation>
    </message>
    <message>
        <source>Failed to save project due to an error.</source>
        <translation>エラーのため、プロジェクトを保存できませんでした。</translation>
    </message>
    <message>
        <source>Project saved to {}.</source>
        <translation>プロジェクトを {} に保存しました。</translation>
    </message>
    <message>
        <source>Missing Images</source>
        <translation>見つからない画像</translation>
    </message>
    <message>
        <source>Some images were not found.</source>
        <translation>一部の画像が見つかりませんでした。</translation>
    </message>
    <message>
        <source>Restored your last session.</source>
        <translation>前回の作業を復元しました。</translation>
    </message>
    <message>
        <source>Project loaded from {}.</source>
        <translation>{} からプロジェクトを読み込みました。</translation>
    </message>
    <message>
        <source>Failed to load project due to an error.</source>
        <translation>エラーのため、プロジェクトを読み込めませんでした。</translation>
    </message>
    <message>
        <source>Unsaved Changes</source>
        <translation>未保存の変更</translation>
    </message>
    <message>
        <source>Save changes to existing project before exiting?</source>
        <translation>終了する前に、変更をプロジェクトに保存しますか？</translation>
    </message>
    <message>
        <source>Save project before exiting?</source>
        <translation>終了する前に、プロジェクトを保存しますか？</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>名前を付けて保存</translation>
    </message>
    <message>
        <source>Don&apos;t Save</source>
        <translation>保存しない</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>エクスポート中</translation>
    </message>
    <message>
        <source>Export cancelled.</source>
        <translation>エクスポートをキャンセルしました。</translation>
    </message>
    <message>
        <source>Fit Page</source>
        <translation>ページ全体を表示</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>印刷(&amp;P)...</translation>
    </message>
    <message>
        <source>No images to print.</source>
        <translation>印刷する画像がありません。</translation>
    </message>
    <message>
        <source>Printing...</source>
        <translation>印刷中...</translation>
    </message>
    <message>
        <source>Printed {} pages.</source>
        <translation>{} ページを印刷しました。</translation>
    </message>
    <message>
        <source>Printed {} pages, but {} of {} photos could not be placed (missing or unreadable): {}</source>
        <translation>{} ページを印刷しましたが、{} 枚（全 {} 枚中）の写真は配置できませんでした（ファイルが見つからないか、読み込めません）：{}</translation>
    </message>
    <message>
        <source>Printing cancelled.</source>
        <translation>印刷をキャンセルしました。</translation>
    </message>
    <message>
        <source>Failed to print due to an error.</source>
        <translation>エラーのため印刷に失敗しました。</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>やり直す</translation>
    </message>
    <message>
        <source>Undo {}</source>
        <translation>元に戻す：{}</translation>
    </message>
    <message>
        <source>Redo {}</source>
        <translation>やり直す：{}</translation>
    </message>
    <message>
        <source>Failed to export to {} due to an error: {}</source>
        <translation>エラーのため、{} にエクスポートできませんでした：{}</translation>
    </message>
    <message>
        <source>Failed to save project due to an error: {}</source>
        <translation>エラーのため、プロジェクトを保存できませんでした：{}</translation>
    </message>
    <message>
        <source>Failed to load project due to an error: {}</source>
        <translation>エラーのため、プロジェクトを読み込めませんでした：{}</translation>
    </message>
    <message>
        <source>Failed to print due to an error: {}</source>
        <translation>エラーのため印刷に失敗しました：{}</translation>
    </message>
    <message>
        <source>Font Not Usable</source>
        <translation>使用できないフォント</translation>
    </message>
    <message>
        <source>The font {} cannot be used: {}</source>
        <translation>フォント {} は使用できません: {}</translation>
    </message>
    <message>
        <source>Add Folder...</source>
        <translation>フォルダーを追加...</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>フォルダーを選択</translation>
    </message>
    <message>
        <source>No photos found there.</source>
        <translation>写真が見つかりませんでした。</translation>
    </message>
    <message>
        <source>Add &amp;Images...</source>
        <translation>画像を追加(&amp;I)...</translation>
    </message>
    <message>
        <source>Add &amp;Folder...</source>
        <translation>フォルダーを追加(&amp;F)...</translation>
    </message>
    <message>
        <source>&amp;Load Project</source>
        <translation>プロジェクトを開く(&amp;L)</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>最近使ったプロジェクト(&amp;R)</translation>
    </message>
    <message>
        <source>Save Project &amp;As</source>
        <translation>名前を付けてプロジェクトを保存(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>エクスポート(&amp;E)...</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>拡大(&amp;I)</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>縮小(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Fit Page</source>
        <translation>ページ全体を表示(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Actual Size (100%)</source>
        <translation>実際のサイズ (100%)(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Next Page</source>
        <translation>次のページ(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Previous Page</source>
        <translation>前のページ(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Tabulon について(&amp;A)</translation>
    </message>
    <message>
        <source>Rotate Counterclockwise</source>
        <translation>左に回転</translation>
    </message>
    <message>
        <source>Rotate Clockwise</source>
        <translation>右に回転</translation>
    </message>
    <message>
        <source>Remove from List</source>
        <translation>リストから外す</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>フォルダーで表示</translation>
    </message>
    <message>
        <source>Image Fit</source>
        <translation>収め方</translation>
    </message>
    <message>
        <source>Clear Recent Projects</source>
        <translation>履歴を消去</translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation>前のページ</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>次のページ</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Exported to {}, but {} of {} photos could not be placed (missing or unreadable): {}</source>
        <translation>{} にエクスポートしましたが、{} 枚（全 {} 枚中）の写真は配置できませんでした（ファイルが見つからないか、読み込めません）：{}</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>コピーしました</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Locate…</source>
        <translation>場所を指定…</translation>
    </message>
    <message>
        <source>Locate {}</source>
        <translation>{} の場所を指定</translation>
    </message>
    <message>
        <source>{} is already in the list.</source>
        <translation>{} はすでにリストにあります。</translation>
    </message>
    <message>
        <source>Locate Photos</source>
        <translation>写真の場所を指定</translation>
    </message>
    <message>
        <source>{} more missing photos were found by name in {}. Use them as well?</source>
        <translation>見つからない写真のうち {} 枚が {} に同じ名前で見つかりました。これらも使いますか？</translation>
    </message>
</context>
<context>
    <name>tabulon::MyImageTableWidget</name>
    <message>
        <source>Filename</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Toggle image fit mode</source>
        <translation>収め方を切り替え</translation>
    </message>
    <message>
        <source>Rotate counterclockwise</source>
        <translation>左に回転</translation>
    </message>
    <message>
        <source>Rotate clockwise</source>
        <translation>右に回転</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>リストから外す</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>画像</translation>
    </message>
    <message>
        <source>Missing or unreadable: {}</source>
        <translation>見つからないか読み込めません: {}</translation>
    </message>
    <message>
        <source>Image fit: {}</source>
        <translation>画像の収め方：{}</translation>
    </message>
</context>
<context>
    <name>tabulon::ProgressDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Page {} of {}</source>
        <translation>{} / {} ページ</translation>
    </message>
    <message>
        <source>About {} s left</source>
        <translation>残り約 {} 秒</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>キャンセルしています...</translation>
    </message>
</context>
<context>
    <name>tabulon::PreviewController</name>
    <message>
        <source>Click the &apos;Add Images&apos; button to select photos.</source>
        <translation>「画像を追加」ボタンをクリックして写真を選んでください。</translation>
    </message>
    <message>
        <source>Loading Images...</source>
        <translation>画像を読み込んでいます...</translation>
    </message>
    <message>
        <source>Preview failed: {}</source>
        <translation>プレビューを表示できませんでした：{}</translation>
    </message>
    <message>
        <source>Scale: {}</source>
        <translation>倍率：{}</translation>
    </message>
    <message>
        <source>{} of {} photos</source>
        <translation>写真 {} / {} 枚</translation>
    </message>
</context>
<context>
    <name>tabulon::ProjectModel</name>
    <message>
        <source>Add Images</source>
        <translation>画像を追加</translation>
    </message>
    <message>
        <source>Replace Images</source>
        <translation>画像を入れ替え</translation>
    </message>
    <message>
        <source>Remove Image</source>
        <translation>画像をリストから外す</translation>
    </message>
    <message>
        <source>Remove Images</source>
        <translation>画像をリストから外す</translation>
    </message>
    <message>
        <source>Remove All Images</source>
        <translation>すべての画像をリストから外す</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>回転</translation>
    </message>
    <message>
        <source>Change Image Fit</source>
        <translation>画像の収め方の変更</translation>
    </message>
    <message>
        <source>Image Fit</source>
        <translation>画像の収め方</translation>
    </message>
    <message>
        <source>Paper Size</source>
        <translation>用紙サイズ</translation>
    </message>
    <message>
        <source>Image Layout</source>
        <translation>レイアウト</translation>
    </message>
    <message>
        <source>Captions</source>
        <translation>キャプション</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>フォント</translation>
    </message>
    <message>
        <source>Export Format</source>
        <translation>エクスポート形式</translation>
    </message>
    <message>
        <source>Reorder Images</source>
        <translation>画像の並べ替え</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>Locate Photo</source>
        <translation>写真の場所を指定</translation>
    </message>
    <message>
        <source>Locate Photos</source>
        <translation>写真の場所を指定</translation>
    </message>
</context>
<context>
    <name>tabulon::CropDragFilter</name>
    <message>
        <source>Move Crop</source>
        <translation>トリミング位置の移動</translation>
    </message>
</context>
<context>
    <name>tabulon::PageSetupPanel</name>
    <message>
        <source>Caption Colour</source>
        <translation>キャプションの色</translation>
    </message>
    <message>
        <source>Dark captions will hardly show on this background. Make the captions white?</source>
        <translation>暗いキャプションはこの背景ではほとんど見えません。キャプションを白にしますか？</translation>
    </message>
    <message>
        <source>Make White</source>
        <translation>白にする</translation>
    </message>
    <message>
        <source>Keep Colour</source>
        <translation>色を変えない</translation>
    </message>
    <message>
        <source>Page setup</source>
        <translation>ページ設定</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>行</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>列</translation>
    </message>
    <message>
        <source>Grid:</source>
        <translation>グリッド：</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>正方形</translation>
    </message>
    <message>
        <source>Follow the photos</source>
        <translation>写真に合わせる</translation>
    </message>
    <message>
        <source>Follow the photos: each cell takes its share of the page, so photos fill it.</source>
        <translation>写真に合わせる：各セルがページを均等に分けた大きさになり、写真が用紙いっぱいに並びます。</translation>
    </message>
    <message>
        <source>Width in millimetres</source>
        <translation>幅（ミリメートル）</translation>
    </message>
    <message>
        <source>Height in millimetres</source>
        <translation>高さ（ミリメートル）</translation>
    </message>
    <message>
        <source>Cells:</source>
        <translation>セル：</translation>
    </message>
    <message>
        <source>Custom size:</source>
        <translation>カスタムサイズ：</translation>
    </message>
    <message>
        <source>Page margins, all four sides</source>
        <translation>ページの余白（上下左右）</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>Space between photos; Auto shares out the space left over</source>
        <translation>写真の間隔。自動では余ったスペースを均等に分けます</translation>
    </message>
    <message>
        <source>Margins:</source>
        <translation>余白：</translation>
    </message>
    <message>
        <source>Gutter:</source>
        <translation>間隔：</translation>
    </message>
    <message>
        <source>{page}, {pages}, {project} and {date} stand for the page number, the page count, the project's file name and today's date.</source>
        <translation>{page}、{pages}、{project}、{date} はページ番号、総ページ数、プロジェクトのファイル名、今日の日付に置き換わります。</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Header:</source>
        <translation>ヘッダー：</translation>
    </message>
    <message>
        <source>Footer:</source>
        <translation>フッター：</translation>
    </message>
    <message>
        <source>No frame</source>
        <translation>枠なし</translation>
    </message>
    <message>
        <source>A frame around each photo</source>
        <translation>各写真の周りの枠</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>背景：</translation>
    </message>
    <message>
        <source>Frame:</source>
        <translation>枠：</translation>
    </message>
    <message>
        <source>Save Page Setup As...</source>
        <translation>ページ設定に名前を付けて保存...</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>プリセット：</translation>
    </message>
    <message>
        <source>Cell Shape</source>
        <translation>セルの形</translation>
    </message>
    <message>
        <source>Custom Paper Size</source>
        <translation>カスタム用紙サイズ</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>ヘッダー</translation>
    </message>
    <message>
        <source>Footer</source>
        <translation>フッター</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>枠</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>グリッド</translation>
    </message>
    <message>
        <source>Margins</source>
        <translation>余白</translation>
    </message>
    <message>
        <source>Gutter</source>
        <translation>間隔</translation>
    </message>
    <message>
        <source>Frame Colour</source>
        <translation>枠の色</translation>
    </message>
    <message>
        <source>Background Colour</source>
        <translation>背景色</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>背景</translation>
    </message>
    <message>
        <source>(none saved)</source>
        <translation>（保存なし）</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>選択...</translation>
    </message>
    <message>
        <source>Page Setup Preset</source>
        <translation>ページ設定プリセット</translation>
    </message>
    <message>
        <source>Save Page Setup</source>
        <translation>ページ設定の保存</translation>
    </message>
    <message>
        <source>At most {} page setups can be kept.</source>
        <translation>保存できるページ設定は {} 件までです。</translation>
    </message>
    <message>
        <source>Name of this page setup:</source>
        <translation>このページ設定の名前：</translation>
    </message>
    <message>
        <source> in</source>
        <translation> インチ</translation>
    </message>
    <message>
        <source> mm</source>
        <translation> mm</translation>
    </message>
    <message>
        <source>Page margins, all four sides (the project has different margins per side; a value here sets all four)</source>
        <translation>ページの余白（上下左右）（このプロジェクトは辺ごとに余白が異なります。ここで値を入れると四辺すべてに設定されます）</translation>
    </message>
</context>
</TS>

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
        <translation>塗りつぶし（中央）</translation>
    </message>
    <message>
        <source>Fill (left/top)</source>
        <translation>塗りつぶし（左／上）</translation>
    </message>
    <message>
        <source>Fill (right/bottom)</source>
        <translation>塗りつぶし（右／下）</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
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
        <source>No images selected.</source>
        <translation>画像が選択されていません。</translation>
    </message>
    <message>
        <source>Click the &apos;Add Images&apos; button to select photos.</source>
        <translation>「画像を追加」ボタンをクリックして写真を選択してください。</translation>
    </message>
</context>
</TS>

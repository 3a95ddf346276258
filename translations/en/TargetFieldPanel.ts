<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>TargetFieldPanel</name>
    <message numerus="yes">
        <source>{source} · {frames} of %n lights</source>
        <translation>
            <numerusform>{source} · {frames} of %n light</numerusform>
            <numerusform>{source} · {frames} of %n lights</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>This project covers %n separate fields — listed on the right and numbered in the picture. Everything above describes the field with the most frames, not the project as a whole.</source>
        <translation>
            <numerusform>This project covers %n separate field — listed on the right and numbered in the picture. Everything above describes the field with the most frames, not the project as a whole.</numerusform>
            <numerusform>This project covers %n separate fields — listed on the right and numbered in the picture. Everything above describes the field with the most frames, not the project as a whole.</numerusform>
        </translation>
    </message>
</context>
</TS>

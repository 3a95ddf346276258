<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ProjectDetailPage</name>
    <message numerus="yes">
        <source>Mosaic of %n panels</source>
        <translation>
            <numerusform>Mosaic of %n panel</numerusform>
            <numerusform>Mosaic of %n panels</numerusform>
        </translation>
    </message>
</context>
</TS>

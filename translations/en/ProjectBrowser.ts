<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ProjectBrowser</name>
    <message numerus="yes">
        <source>%1, mosaic of %n panels</source>
        <translation>
            <numerusform>%1, mosaic of %n panel</numerusform>
            <numerusform>%1, mosaic of %n panels</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n panels · thinnest %1 · %2 in total</source>
        <translation>
            <numerusform>%n panel · thinnest %1 · %2 in total</numerusform>
            <numerusform>%n panels · thinnest %1 · %2 in total</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n panels · %1</source>
        <translation>
            <numerusform>%n panel · %1</numerusform>
            <numerusform>%n panels · %1</numerusform>
        </translation>
    </message>
</context>
</TS>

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
    <message numerus="yes">
        <source>Capture plan complete · %n goals reached</source>
        <translation>
            <numerusform>Capture plan complete · %n goal reached</numerusform>
            <numerusform>Capture plan complete · %n goals reached</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>the thinnest of %n panels · %1 across all of them</source>
        <translation>
            <numerusform>the thinnest of %n panel · %1 across all of them</numerusform>
            <numerusform>the thinnest of %n panels · %1 across all of them</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Analysing %n nights…</source>
        <translation>
            <numerusform>Analysing %n night…</numerusform>
            <numerusform>Analysing %n nights…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subframes not assessed: their filter is not described on the Equipment page</source>
        <translation>
            <numerusform>%n subframe not assessed: its filter is not described on the Equipment page</numerusform>
            <numerusform>%n subframes not assessed: their filter is not described on the Equipment page</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n nights moved from “%1” to “%2”</source>
        <translation>
            <numerusform>%n night moved from “%1” to “%2”</numerusform>
            <numerusform>%n nights moved from “%1” to “%2”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n nights moved into “%1”</source>
        <translation>
            <numerusform>%n night moved into “%1”</numerusform>
            <numerusform>%n nights moved into “%1”</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ActivityHeatmapCanvas</name>
    <message numerus="yes">
        <source>%n sessions need assignments</source>
        <translation>
            <numerusform>%n session needs assignments</numerusform>
            <numerusform>%n sessions need assignments</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n targets: {targets}</source>
        <translation>
            <numerusform>%n target: {targets}</numerusform>
            <numerusform>%n targets: {targets}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n auxiliary exposures</source>
        <translation>
            <numerusform>%n auxiliary exposure</numerusform>
            <numerusform>%n auxiliary exposures</numerusform>
        </translation>
    </message>
</context>
</TS>

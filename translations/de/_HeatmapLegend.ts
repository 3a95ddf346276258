<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>_HeatmapLegend</name>
    <message>
        <source>No window</source>
        <translation>Kein Fenster</translation>
    </message>
    <message>
        <source>Long window</source>
        <translation>Langes Fenster</translation>
    </message>
    <message>
        <source>Exposure-window colour scale from no window to long window</source>
        <translation>Farbskala der Belichtungsfenster von keinem bis zu langem Fenster</translation>
    </message>
</context>
</TS>

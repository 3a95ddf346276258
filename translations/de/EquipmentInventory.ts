<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>EquipmentInventory</name>
    <message>
        <source>Setups</source>
        <translation>Setups</translation>
    </message>
    <message>
        <source>Telescope</source>
        <translation>Teleskop</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Mount</source>
        <translation>Montierung</translation>
    </message>
    <message>
        <source>Accessory</source>
        <translation>Zubehör</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>broadband</source>
        <translation>Breitband</translation>
    </message>
    <message>
        <source>narrowband</source>
        <translation>Schmalband</translation>
    </message>
    <message>
        <source>dual narrowband</source>
        <translation>Dual-Schmalband</translation>
    </message>
    <message>
        <source>multi narrowband</source>
        <translation>Multi-Schmalband</translation>
    </message>
    <message>
        <source>blocking</source>
        <translation>Sperrfilter</translation>
    </message>
    <message>
        <source>not described yet</source>
        <translation>noch nicht beschrieben</translation>
    </message>
    <message>
        <source>broadband, {width} nm</source>
        <translation>Breitband, {width} nm</translation>
    </message>
    <message>
        <source>no sensor specification</source>
        <translation>keine Sensorangabe</translation>
    </message>
    <message>
        <source>{width} × {height} px, {pixel} µm</source>
        <translation>{width} × {height} px, {pixel} µm</translation>
    </message>
    <message>
        <source>{sensor}, {factor}× focal length</source>
        <translation>{sensor}, {factor}× Brennweite</translation>
    </message>
</context>
</TS>

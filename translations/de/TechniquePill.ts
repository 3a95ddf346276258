<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TechniquePill</name>
    <message>
        <source>Colour camera</source>
        <translation>Farbkamera</translation>
    </message>
    <message>
        <source>H-alpha filter</source>
        <translation>H-alpha-Filter</translation>
    </message>
    <message>
        <source>S II filter</source>
        <translation>S-II-Filter</translation>
    </message>
    <message>
        <source>O III filter</source>
        <translation>O-III-Filter</translation>
    </message>
    <message>
        <source>Dual narrowband: H-alpha and O III</source>
        <translation>Dual-Schmalband: H-alpha und O III</translation>
    </message>
    <message>
        <source>Dual narrowband: S II and O III</source>
        <translation>Dual-Schmalband: S II und O III</translation>
    </message>
</context>
</TS>

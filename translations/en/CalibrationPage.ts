<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>CalibrationPage</name>
    <message numerus="yes">
        <source>%n capture configurations</source>
        <translation>
            <numerusform>%n capture configuration</numerusform>
            <numerusform>%n capture configurations</numerusform>
        </translation>
    </message>
</context>
</TS>

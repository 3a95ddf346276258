<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>MaintenanceFlows</name>
    <message numerus="yes">
        <source>%n versions moved to the recoverable trash. Storage remains occupied; no backup objects were erased.</source>
        <translation>
            <numerusform>%n version moved to the recoverable trash. Storage remains occupied; no backup objects were erased.</numerusform>
            <numerusform>%n versions moved to the recoverable trash. Storage remains occupied; no backup objects were erased.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n interrupted versions finished. Their verified files are unchanged.</source>
        <translation>
            <numerusform>%n interrupted version finished. Its verified files are unchanged.</numerusform>
            <numerusform>%n interrupted versions finished. Their verified files are unchanged.</numerusform>
        </translation>
    </message>
</context>
</TS>

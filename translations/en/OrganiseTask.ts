<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>OrganiseTask</name>
    <message numerus="yes">
        <source>Limited to the %n frames handed over from the file browser.</source>
        <translation>
            <numerusform>Limited to the %n frame handed over from the file browser.</numerusform>
            <numerusform>Limited to the %n frames handed over from the file browser.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files (%1)</source>
        <translation>
            <numerusform>%n file (%1)</numerusform>
            <numerusform>%n files (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>into %n folders</source>
        <translation>
            <numerusform>into %n folder</numerusform>
            <numerusform>into %n folders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n companion files alongside.</source>
        <translation>
            <numerusform>%n companion file alongside.</numerusform>
            <numerusform>%n companion files alongside.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n left where they are.</source>
        <translation>
            <numerusform>%n left where it is.</numerusform>
            <numerusform>%n left where they are.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames from %1 are waiting for an archive root.</source>
        <translation>
            <numerusform>%n frame from %1 is waiting for an archive root.</numerusform>
            <numerusform>%n frames from %1 are waiting for an archive root.</numerusform>
        </translation>
    </message>
</context>
</TS>

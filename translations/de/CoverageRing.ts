<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CoverageRing</name>
    <message>
        <source>Backup coverage</source>
        <translation>Sicherungsabdeckung</translation>
    </message>
    <message>
        <source>{copied} of {total} with copy evidence; {independent} on another volume.</source>
        <translation>{copied} von {total} mit Kopienachweis; {independent} auf einem anderen Datenträger.</translation>
    </message>
    <message>
        <source>Copy coverage has not been checked.</source>
        <translation>Die Kopienabdeckung wurde noch nicht geprüft.</translation>
    </message>
    <message>
        <source>with a copy</source>
        <translation>mit Kopie</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>nicht geprüft</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CoverageBar</name>
    <message>
        <source>{copied} of {total} with copy evidence</source>
        <translation>{copied} von {total} mit Kopienachweis</translation>
    </message>
    <message>
        <source>Copy coverage has not been checked.</source>
        <translation>Die Kopienabdeckung wurde noch nicht geprüft.</translation>
    </message>
</context>
</TS>

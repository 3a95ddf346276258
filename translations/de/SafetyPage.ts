<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SafetyPage</name>
    <message>
        <source>Compute missing checksums…</source>
        <translation>Fehlende Prüfsummen berechnen…</translation>
    </message>
</context>
</TS>

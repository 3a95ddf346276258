<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>UsageBar</name>
    <message>
        <source>Destination storage: {percent}% used</source>
        <translation>Zielspeicher: {percent} % belegt</translation>
    </message>
</context>
</TS>

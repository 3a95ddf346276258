<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>RetentionBar</name>
    <message>
        <source>{kept} kept, {selected} in trash, {protected} protected</source>
        <translation>{kept} behalten, {selected} im Papierkorb, {protected} geschützt</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TimeWindowEditor</name>
    <message>
        <source>An earlier end time continues into the following day.</source>
        <translation>Eine frühere Endzeit reicht in den folgenden Tag.</translation>
    </message>
    <message>
        <source>+ Add time window</source>
        <translation>+ Zeitfenster hinzufügen</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove time window</source>
        <translation>Zeitfenster entfernen</translation>
    </message>
    <message>
        <source>next day</source>
        <translation>Folgetag</translation>
    </message>
</context>
</TS>

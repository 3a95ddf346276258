<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectNightTimeline</name>
    <message>
        <source>No observing nights yet.</source>
        <translation>Noch keine Beobachtungsnächte.</translation>
    </message>
    <message>
        <source>%1 usable of %2</source>
        <translation>%1 nutzbar von %2</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>SessionMergeDialog</name>
    <message numerus="yes">
        <source>%n saved stacking plan(s) name a capture block that goes away; they will show as changed.</source>
        <translation>
            <numerusform>%n saved stacking plan names a capture block that goes away; it will show as changed.</numerusform>
            <numerusform>%n saved stacking plans name a capture block that goes away; they will show as changed.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n capture block(s)</source>
        <translation>
            <numerusform>%n capture block</numerusform>
            <numerusform>%n capture blocks</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>GuideController</name>
    <message>
        <source>Step {position} of {total}</source>
        <translation>Schritt {position} von {total}</translation>
    </message>
</context>
</TS>

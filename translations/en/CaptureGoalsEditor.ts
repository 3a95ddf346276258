<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>CaptureGoalsEditor</name>
    <message numerus="yes">
        <source>≈ %n lights at %1 s</source>
        <translation>
            <numerusform>≈ %n light at %1 s</numerusform>
            <numerusform>≈ %n lights at %1 s</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ProjectAnalysisPanel</name>
    <message numerus="yes">
        <source>Capture plan complete · all %n goals reached</source>
        <translation>
            <numerusform>Capture plan complete · %n goal reached</numerusform>
            <numerusform>Capture plan complete · all %n goals reached</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 usable across %2 · %3 of %n assessed frames kept</source>
        <translation>
            <numerusform>%1 usable across %2 · %3 of %n assessed frame kept</numerusform>
            <numerusform>%1 usable across %2 · %3 of %n assessed frames kept</numerusform>
        </translation>
    </message>
</context>
</TS>

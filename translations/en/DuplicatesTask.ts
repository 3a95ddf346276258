<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>DuplicatesTask</name>
    <message numerus="yes">
        <source>%n groups selected</source>
        <translation>
            <numerusform>%n group selected</numerusform>
            <numerusform>%n groups selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n surplus copies</source>
        <translation>
            <numerusform>%n surplus copy</numerusform>
            <numerusform>%n surplus copies</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files cannot be moved: %1</source>
        <translation>
            <numerusform>%n file cannot be moved: %1</numerusform>
            <numerusform>%n files cannot be moved: %1</numerusform>
        </translation>
    </message>
</context>
</TS>

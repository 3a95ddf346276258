<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>VersionsTab</name>
    <message numerus="yes">
        <source>The last integrity check found %n damaged or missing files.</source>
        <translation>
            <numerusform>The last integrity check found %n damaged or missing file.</numerusform>
            <numerusform>The last integrity check found %n damaged or missing files.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{date} · %n files · {size}</source>
        <translation>
            <numerusform>{date} · %n file · {size}</numerusform>
            <numerusform>{date} · %n files · {size}</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>BackupDialog</name>
    <message numerus="yes">
        <source>%n rows fewer than now</source>
        <translation>
            <numerusform>%n row fewer than now</numerusform>
            <numerusform>%n rows fewer than now</numerusform>
        </translation>
    </message>
</context>
</TS>

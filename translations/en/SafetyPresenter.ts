<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>SafetyPresenter</name>
    <message numerus="yes">
        <source>%n storage locations</source>
        <translation>
            <numerusform>%n storage location</numerusform>
            <numerusform>%n storage locations</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>NightsPage</name>
    <message numerus="yes">
        <source>%n targets</source>
        <translation>
            <numerusform>%n target</numerusform>
            <numerusform>%n targets</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n capture blocks</source>
        <translation>
            <numerusform>%n capture block</numerusform>
            <numerusform>%n capture blocks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n auxiliary exposures</source>
        <translation>
            <numerusform>%n auxiliary exposure</numerusform>
            <numerusform>%n auxiliary exposures</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Filter “{filter}” set for %n sessions</source>
        <translation>
            <numerusform>Filter “{filter}” set for %n session</numerusform>
            <numerusform>Filter “{filter}” set for %n sessions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sessions go by their headers again</source>
        <translation>
            <numerusform>%n session goes by its headers again</numerusform>
            <numerusform>%n sessions go by their headers again</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>SitesPage</name>
    <message numerus="yes">
        <source>%n assigned sessions</source>
        <translation>
            <numerusform>%n assigned session</numerusform>
            <numerusform>%n assigned sessions</numerusform>
        </translation>
    </message>
</context>
</TS>

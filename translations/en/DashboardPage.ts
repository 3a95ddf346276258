<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>DashboardPage</name>
    <message numerus="yes">
        <source>%n capture folders, last read {when}.</source>
        <translation>
            <numerusform>One capture folder, last read {when}.</numerusform>
            <numerusform>%n capture folders, last read {when}.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every session has a target, but %n capture blocks still lack a setup or a site.</source>
        <translation>
            <numerusform>Every session has a target, but %n capture block still lacks a setup or a site.</numerusform>
            <numerusform>Every session has a target, but %n capture blocks still lack a setup or a site.</numerusform>
        </translation>
    </message>
</context>
</TS>

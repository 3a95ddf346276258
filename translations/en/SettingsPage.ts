<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>SettingsPage</name>
    <message numerus="yes">
        <source>%n projects, all of them in the project list.</source>
        <translation>
            <numerusform>%n project, in the project list.</numerusform>
            <numerusform>%n projects, all of them in the project list.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{hidden} of %n projects hidden, {uncounted} of them left out of the capture figures.</source>
        <translation>
            <numerusform>{hidden} of %n project hidden, {uncounted} of them left out of the capture figures.</numerusform>
            <numerusform>{hidden} of %n projects hidden, {uncounted} of them left out of the capture figures.</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>CatalogueTasks</name>
    <message numerus="yes">
        <source>%n files could not be read; every other file was catalogued. Data hygiene lists them.</source>
        <translation>
            <numerusform>%n file could not be read; every other file was catalogued. Data hygiene lists it.</numerusform>
            <numerusform>%n files could not be read; every other file was catalogued. Data hygiene lists them.</numerusform>
        </translation>
    </message>
</context>
</TS>

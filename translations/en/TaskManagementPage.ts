<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>TaskManagementPage</name>
    <message numerus="yes">
        <source>The latest %n task summaries are retained. Reports, manifests, backup versions and files keep their existing retention rules.</source>
        <translation>
            <numerusform>The latest task summary is retained. Reports, manifests, backup versions and files keep their existing retention rules.</numerusform>
            <numerusform>The latest %n task summaries are retained. Reports, manifests, backup versions and files keep their existing retention rules.</numerusform>
        </translation>
    </message>
</context>
</TS>

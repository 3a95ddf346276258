<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>EquipmentDialog</name>
    <message>
        <source>Telescope</source>
        <translation>Teleskop</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Mount</source>
        <translation>Montierung</translation>
    </message>
    <message>
        <source>Accessory</source>
        <translation>Zubehör</translation>
    </message>
    <message>
        <source>{kind} name</source>
        <translation>Name: {kind}</translation>
    </message>
    <message>
        <source>{frames}, including {lights}, across {sessions}.</source>
        <translation>{frames}, davon {lights}, in {sessions}.</translation>
    </message>
    <message>
        <source>Proposed because it is a near miss for “{name}”, which you have already confirmed for another spelling in this archive.</source>
        <translation>Vorgeschlagen, weil es eine knapp verfehlte Schreibweise von „{name}“ ist, das Sie in diesem Archiv schon für eine andere Schreibweise bestätigt haben.</translation>
    </message>
    <message>
        <source>This looks like a mount rather than a telescope. Capture software writes the mount into TELESCOP, and what the telescope actually was is not in the file — so nothing is proposed here.</source>
        <translation>Das sieht eher nach einer Montierung als nach einem Teleskop aus. Aufnahmeprogramme schreiben die Montierung in TELESCOP, und welches Teleskop tatsächlich verwendet wurde, steht nicht in der Datei – deshalb wird hier nichts vorgeschlagen.</translation>
    </message>
    <message>
        <source>Nothing in the archive suggests a name for this one.</source>
        <translation>Nichts im Archiv legt hierfür einen Namen nahe.</translation>
    </message>
    <message>
        <source>the name this should be filed under</source>
        <translation>der Name, unter dem es geführt werden soll</translation>
    </message>
    <message>
        <source>note, optional</source>
        <translation>Notiz, optional</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>EquipmentPage</name>
    <message>
        <source>Equipment</source>
        <translation>Ausrüstung</translation>
    </message>
    <message>
        <source>Build named imaging setups and keep their cameras, telescopes and filters tidy.</source>
        <translation>Benannte Aufnahme-Setups anlegen und ihre Kameras, Teleskope und Filter ordentlich halten.</translation>
    </message>
    <message>
        <source>Capture planning</source>
        <translation>Aufnahmeplanung</translation>
    </message>
    <message>
        <source>Add setup…</source>
        <translation>Setup hinzufügen…</translation>
    </message>
    <message>
        <source>Add component…</source>
        <translation>Komponente hinzufügen…</translation>
    </message>
    <message>
        <source>Add filter…</source>
        <translation>Filter hinzufügen…</translation>
    </message>
    <message>
        <source>A filter no header names, for sessions whose header says nothing or the wrong thing.</source>
        <translation>Ein Filter, den kein Header nennt – für Sitzungen, deren Header nichts oder das Falsche angibt.</translation>
    </message>
    <message>
        <source>Setup not saved</source>
        <translation>Setup nicht gespeichert</translation>
    </message>
    <message>
        <source>A setup with this name already exists.</source>
        <translation>Ein Setup mit diesem Namen gibt es bereits.</translation>
    </message>
    <message>
        <source>Delete setup?</source>
        <translation>Setup löschen?</translation>
    </message>
    <message>
        <source>Delete {name}? Existing sessions keep their raw camera and telescope information but lose this setup assignment.</source>
        <translation>{name} löschen? Bestehende Sitzungen behalten ihre Kamera- und Teleskopangaben aus dem Header, verlieren aber diese Setup-Zuordnung.</translation>
    </message>
    <message>
        <source>Merge “{source}” into:</source>
        <translation>„{source}“ zusammenführen mit:</translation>
    </message>
    <message>
        <source>Merge components?</source>
        <translation>Komponenten zusammenführen?</translation>
    </message>
    <message>
        <source>Merge “{source}” into “{target}”? Header values stay unchanged; CORVANE will treat both as one component.</source>
        <translation>„{source}“ mit „{target}“ zusammenführen? Die Header-Werte bleiben unverändert; CORVANE behandelt beide als eine Komponente.</translation>
    </message>
    <message>
        <source>Merge component</source>
        <translation>Komponente zusammenführen</translation>
    </message>
    <message>
        <source>There is no other component of this type to merge into.</source>
        <translation>Es gibt keine andere Komponente dieser Art, mit der sie zusammengeführt werden könnte.</translation>
    </message>
    <message>
        <source>New filter</source>
        <translation>Neuer Filter</translation>
    </message>
    <message>
        <source>A filter with this name already exists.</source>
        <translation>Einen Filter mit diesem Namen gibt es bereits.</translation>
    </message>
    <message>
        <source>Merge filter</source>
        <translation>Filter zusammenführen</translation>
    </message>
    <message>
        <source>There is no other filter to merge into.</source>
        <translation>Es gibt keinen anderen Filter, mit dem er zusammengeführt werden könnte.</translation>
    </message>
</context>
</TS>

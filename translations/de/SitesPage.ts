<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SitesPage</name>
    <message>
        <source>Sites</source>
        <translation>Standorte</translation>
    </message>
    <message>
        <source>Manage the observing locations used for night planning, sky-quality assessment and session context.</source>
        <translation>Verwalten Sie die Beobachtungsorte für Nachtplanung, Bewertung der Himmelsqualität und den Kontext der Sitzungen.</translation>
    </message>
    <message>
        <source>Capture planning</source>
        <translation>Aufnahmeplanung</translation>
    </message>
    <message>
        <source>Add site…</source>
        <translation>Standort hinzufügen…</translation>
    </message>
    <message>
        <source>No observing site yet. Add the first place you image from.</source>
        <translation>Noch kein Beobachtungsort. Fügen Sie den ersten Ort hinzu, von dem aus Sie fotografieren.</translation>
    </message>
    <message>
        <source>SQM {value}</source>
        <translation>SQM {value}</translation>
    </message>
    <message>
        <source>Bortle {value}</source>
        <translation>Bortle {value}</translation>
    </message>
    <message>
        <source>Sky quality not set</source>
        <translation>Himmelsqualität nicht angegeben</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete site?</source>
        <translation>Standort löschen?</translation>
    </message>
    <message>
        <source>Delete {name}? Assigned sessions keep their coordinates but lose the named site and its sky quality.</source>
        <translation>{name} löschen? Zugeordnete Sitzungen behalten ihre Koordinaten, verlieren aber den benannten Standort und seine Himmelsqualität.</translation>
    </message>
    <message>
        <source>Site not saved</source>
        <translation>Standort nicht gespeichert</translation>
    </message>
    <message>
        <source>Site not deleted</source>
        <translation>Standort nicht gelöscht</translation>
    </message>
    <message numerus="yes">
        <source>%n assigned sessions</source>
        <translation>
            <numerusform>%n zugeordnete Sitzung</numerusform>
            <numerusform>%n zugeordnete Sitzungen</numerusform>
        </translation>
    </message>
</context>
</TS>

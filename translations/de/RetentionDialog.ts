<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>RetentionDialog</name>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Retention rules</source>
        <translation>Aufbewahrungsregeln</translation>
    </message>
    <message>
        <source>Keep the recovery points that matter</source>
        <translation>Die wichtigen Wiederherstellungspunkte behalten</translation>
    </message>
    <message>
        <source>Rules suggest which versions to keep. Every cleanup requires a new preview and your approval; scheduled backups do not apply these rules automatically.</source>
        <translation>Die Regeln schlagen vor, welche Versionen bleiben. Jede Bereinigung braucht eine neue Vorschau und Ihre Zustimmung; geplante Sicherungen wenden diese Regeln nicht von selbst an.</translation>
    </message>
    <message>
        <source>Use retention rules for this job</source>
        <translation>Aufbewahrungsregeln für diesen Sicherungsauftrag verwenden</translation>
    </message>
    <message>
        <source>Newest successful versions</source>
        <translation>Neueste erfolgreiche Versionen</translation>
    </message>
    <message>
        <source>Weekly recovery points</source>
        <translation>Wöchentliche Wiederherstellungspunkte</translation>
    </message>
    <message>
        <source>Monthly recovery points</source>
        <translation>Monatliche Wiederherstellungspunkte</translation>
    </message>
    <message>
        <source>Weekly and monthly rules keep the newest successful version in each of the most recent calendar periods containing backups. Protected versions are kept in addition. A version can satisfy several rules.</source>
        <translation>Wöchentliche und monatliche Regeln behalten die neueste erfolgreiche Version in jedem der jüngsten Kalenderzeiträume, in denen gesichert wurde. Geschützte Versionen bleiben zusätzlich erhalten. Eine Version kann mehrere Regeln erfüllen.</translation>
    </message>
    <message>
        <source>Calendar timezone: {zone}</source>
        <translation>Zeitzone des Kalenders: {zone}</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save rules</source>
        <translation>Regeln speichern</translation>
    </message>
    <message>
        <source>Save and review cleanup…</source>
        <translation>Speichern und Bereinigung prüfen…</translation>
    </message>
</context>
</TS>

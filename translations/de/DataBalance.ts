<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>DataBalance</name>
    <message>
        <source>Data balance: completed and planned amounts</source>
        <translation>Datenbilanz: erledigte und geplante Mengen</translation>
    </message>
    <message>
        <source>Data volume per task</source>
        <translation>Datenmenge je Schritt</translation>
    </message>
    <message>
        <source>Verified existing objects reused</source>
        <translation>Verifizierte vorhandene Objekte wiederverwendet</translation>
    </message>
    <message>
        <source>Planned amount was not recorded</source>
        <translation>Geplante Menge wurde nicht aufgezeichnet</translation>
    </message>
    <message>
        <source>Fill: completed · Marker: planned · Reuse saves copy work</source>
        <translation>Füllung: erledigt · Markierung: geplant · Wiederverwendung spart Kopierarbeit</translation>
    </message>
    <message>
        <source>Fill: completed · Marker: planned where recorded</source>
        <translation>Füllung: erledigt · Markierung: geplant, wo aufgezeichnet</translation>
    </message>
    <message>
        <source>Shared data-volume axis in {unit}</source>
        <translation>Gemeinsame Datenmengen-Achse in {unit}</translation>
    </message>
    <message>
        <source>Data volume ({unit})</source>
        <translation>Datenmenge ({unit})</translation>
    </message>
</context>
</TS>

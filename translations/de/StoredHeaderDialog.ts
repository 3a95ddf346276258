<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>StoredHeaderDialog</name>
    <message>
        <source>Stored FITS header — {name}</source>
        <translation>Gespeicherter FITS-Header — {name}</translation>
    </message>
    <message>
        <source>These are the header values stored in the catalogue. Existing entries do not retain repeated cards, comments or the exact original card order.</source>
        <translation>Dies sind die im Katalog gespeicherten Headerwerte. Vorhandene Einträge behalten keine wiederholten Karten, keine Kommentare und nicht die genaue ursprüngliche Kartenreihenfolge.</translation>
    </message>
</context>
</TS>

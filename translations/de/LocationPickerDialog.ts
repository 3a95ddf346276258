<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>LocationPickerDialog</name>
    <message>
        <source>Choose location on map</source>
        <translation>Ort auf der Karte wählen</translation>
    </message>
    <message>
        <source>Town, address or place</source>
        <translation>Ort, Adresse oder Platz</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>© OpenStreetMap contributors</source>
        <translation>© OpenStreetMap-Mitwirkende</translation>
    </message>
    <message>
        <source>Search and map tiles use OpenStreetMap online. Click the map or drag the marker to refine the position.</source>
        <translation>Suche und Kartenkacheln nutzen OpenStreetMap online. Klicken Sie in die Karte oder ziehen Sie die Markierung, um die Position zu verfeinern.</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>Suche läuft…</translation>
    </message>
    <message>
        <source>Place search failed. Check the internet connection and try again.</source>
        <translation>Die Ortssuche ist fehlgeschlagen. Prüfen Sie die Internetverbindung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The place search returned an unreadable response.</source>
        <translation>Die Ortssuche hat eine unlesbare Antwort geliefert.</translation>
    </message>
    <message>
        <source>No matching place found.</source>
        <translation>Kein passender Ort gefunden.</translation>
    </message>
    <message>
        <source>Choose a result, then move the marker to the exact observing position.</source>
        <translation>Wählen Sie ein Ergebnis und verschieben Sie dann die Markierung an die genaue Beobachtungsposition.</translation>
    </message>
</context>
</TS>

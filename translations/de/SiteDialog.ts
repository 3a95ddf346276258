<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SiteDialog</name>
    <message>
        <source>Site: {name}</source>
        <translation>Standort: {name}</translation>
    </message>
    <message>
        <source>New site</source>
        <translation>Neuer Standort</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Garden, club site, holiday spot…</source>
        <translation>Garten, Vereinsplatz, Urlaubsort…</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Choose on map…</source>
        <translation>Auf der Karte wählen…</translation>
    </message>
    <message>
        <source>Elevation</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>Measured SQM</source>
        <translation>Gemessener SQM</translation>
    </message>
    <message>
        <source>not measured</source>
        <translation>nicht gemessen</translation>
    </message>
    <message>
        <source>Bortle class</source>
        <translation>Bortle-Klasse</translation>
    </message>
    <message>
        <source>not set</source>
        <translation>nicht angegeben</translation>
    </message>
    <message>
        <source>Bortle {n}  (about {sqm} mag/arcsec²)</source>
        <translation>Bortle {n}  (etwa {sqm} mag/arcsec²)</translation>
    </message>
    <message>
        <source>Broadband threshold</source>
        <translation>Breitband-Schwelle</translation>
    </message>
    <message>
        <source>Narrowband threshold</source>
        <translation>Schmalband-Schwelle</translation>
    </message>
    <message>
        <source>from settings</source>
        <translation>aus den Einstellungen</translation>
    </message>
    <message>
        <source>Time zone</source>
        <translation>Zeitzone</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>A measured SQM wins over the Bortle class. Without either, nights from this site stay unjudged rather than being judged on a guessed sky. A threshold entered here overrides whatever Settings would derive for this place; leave both empty unless you have checked them against this site's own results.</source>
        <translation>Ein gemessener SQM hat Vorrang vor der Bortle-Klasse. Ohne beides bleiben Nächte von diesem Standort unbewertet, statt an einem geschätzten Himmel gemessen zu werden. Eine hier eingetragene Schwelle ersetzt, was die Einstellungen für diesen Ort ableiten würden; lassen Sie beide leer, solange Sie sie nicht an den eigenen Ergebnissen dieses Standorts geprüft haben.</translation>
    </message>
    <message>
        <source>A measured SQM wins over the Bortle class. Both are recorded for the site and used again as soon as the exposure assessment is switched on.</source>
        <translation>Ein gemessener SQM hat Vorrang vor der Bortle-Klasse. Beide werden für den Standort gespeichert und wieder verwendet, sobald die Belichtungsbewertung eingeschaltet ist.</translation>
    </message>
    <message>
        <source>A site with this name already exists.</source>
        <translation>Ein Standort mit diesem Namen existiert bereits.</translation>
    </message>
</context>
</TS>

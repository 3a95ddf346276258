<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SettingsPage</name>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Task management</source>
        <translation>Aufgabenverwaltung</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>TALIX assessment</source>
        <translation>TALIX-Bewertung</translation>
    </message>
    <message>
        <source>Analysis profiles</source>
        <translation>Analyseprofile</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Choose how CORVANE looks and speaks, and manage the reusable rules used by the exposure assessment.</source>
        <translation>Legen Sie fest, wie CORVANE aussieht und spricht, und verwalten Sie die wiederverwendbaren Regeln der Belichtungsbewertung.</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>Settings categories</source>
        <translation>Einstellungsbereiche</translation>
    </message>
    <message>
        <source>Appearance and language</source>
        <translation>Darstellung und Sprache</translation>
    </message>
    <message>
        <source>These choices apply to the whole application. The design changes immediately; a language change is used after the next start.</source>
        <translation>Diese Einstellungen gelten für die ganze Anwendung. Das Design ändert sich sofort; eine neue Sprache gilt ab dem nächsten Start.</translation>
    </message>
    <message>
        <source>Design</source>
        <translation>Design</translation>
    </message>
    <message>
        <source>Dark reduces glare during night work. Light gives stronger contrast in a bright room. The choice changes only the interface, never images or data.</source>
        <translation>Dunkel blendet bei der Arbeit in der Nacht weniger. Hell bietet in einem hellen Raum mehr Kontrast. Die Wahl ändert nur die Oberfläche, nie Bilder oder Daten.</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Use the low-glare dark interface.</source>
        <translation>Die blendarme dunkle Oberfläche verwenden.</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Use the bright interface with dark text.</source>
        <translation>Die helle Oberfläche mit dunkler Schrift verwenden.</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>System follows the operating-system language. A fixed choice keeps CORVANE in German or English; it takes effect after the next start.</source>
        <translation>System folgt der Sprache des Betriebssystems. Eine feste Wahl hält CORVANE auf Deutsch oder Englisch; sie gilt ab dem nächsten Start.</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Follow the language selected in the operating system.</source>
        <translation>Der im Betriebssystem gewählten Sprache folgen.</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Always start CORVANE in German.</source>
        <translation>CORVANE immer auf Deutsch starten.</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Always start CORVANE in English.</source>
        <translation>CORVANE immer auf Englisch starten.</translation>
    </message>
    <message>
        <source>No sites described yet. A site needs a sky before it can be judged.</source>
        <translation>Noch keine Standorte beschrieben. Ein Standort braucht einen Himmel, bevor bewertet werden kann.</translation>
    </message>
    <message>
        <source> (site)</source>
        <translation> (Standort)</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Sky</source>
        <translation>Himmel</translation>
    </message>
    <message>
        <source>Broadband</source>
        <translation>Breitband</translation>
    </message>
    <message>
        <source>Narrowband</source>
        <translation>Schmalband</translation>
    </message>
    <message>
        <source>no sky brightness - nights stay unjudged</source>
        <translation>keine Himmelshelligkeit - Nächte bleiben unbewertet</translation>
    </message>
    <message>
        <source>TALIX exposure assessment</source>
        <translation>TALIX-Belichtungsbewertung</translation>
    </message>
    <message>
        <source>TALIX compares the predicted sky brightness during an exposure with a limit for its filter. It does not evaluate clouds, tracking or focus.</source>
        <translation>TALIX vergleicht die vorhergesagte Himmelshelligkeit während einer Belichtung mit einer Grenze für ihren Filter. Wolken, Nachführung und Fokus bewertet es nicht.</translation>
    </message>
    <message>
        <source>Assess exposures against the TALIX window</source>
        <translation>Belichtungen am TALIX-Fenster bewerten</translation>
    </message>
    <message>
        <source>Off by default. Switched on, CORVANE judges every subframe against the exposure window of its own filter line, and brings the planner, the night review, quarantine and the stacking plan with it. Switched off it stays an archive: import, sessions, calibration, organising. Stored verdicts are kept either way.</source>
        <translation>Standardmäßig aus. Eingeschaltet bewertet CORVANE jede Einzelaufnahme am Belichtungsfenster ihrer eigenen Filterlinie und bringt Planer, Nachtrückblick, Quarantäne und Stacking-Plan mit. Ausgeschaltet bleibt es ein Archiv: Import, Sitzungen, Kalibrierung, Ordnen. Gespeicherte Urteile bleiben in beiden Fällen erhalten.</translation>
    </message>
    <message>
        <source>Thresholds</source>
        <translation>Schwellen</translation>
    </message>
    <message>
        <source>Higher values require a darker sky and therefore accept fewer exposures.</source>
        <translation>Höhere Werte verlangen einen dunkleren Himmel und lassen daher weniger Belichtungen zu.</translation>
    </message>
    <message>
        <source>A threshold is the faintest acceptable sky background in mag/arcsec². Because the magnitude scale runs backwards, a higher number means a darker sky and a stricter assessment.</source>
        <translation>Eine Schwelle ist der hellste noch zulässige Himmelshintergrund in mag/arcsec². Weil die Magnitudenskala rückwärts läuft, bedeutet eine höhere Zahl einen dunkleren Himmel und eine strengere Bewertung.</translation>
    </message>
    <message>
        <source>Derive the thresholds from each site</source>
        <translation>Schwellen aus jedem Standort ableiten</translation>
    </message>
    <message>
        <source>Recommended when the archive contains exposures from sites with different sky brightness.</source>
        <translation>Empfohlen, wenn das Archiv Belichtungen von Standorten mit unterschiedlicher Himmelshelligkeit enthält.</translation>
    </message>
    <message>
        <source>mag relative to site sky</source>
        <translation>mag relativ zum Standorthimmel</translation>
    </message>
    <message>
        <source>mag/arcsec²</source>
        <translation>mag/arcsec²</translation>
    </message>
    <message>
        <source>Broadband offset</source>
        <translation>Breitband-Versatz</translation>
    </message>
    <message>
        <source>Added to the site's SQM value for broadband and RGB filters. Increasing it rejects more moonlit or twilight exposures.</source>
        <translation>Wird für Breitband- und RGB-Filter zum SQM-Wert des Standorts addiert. Ein höherer Wert verwirft mehr Belichtungen bei Mondlicht oder Dämmerung.</translation>
    </message>
    <message>
        <source>Narrowband offset</source>
        <translation>Schmalband-Versatz</translation>
    </message>
    <message>
        <source>Added to the site's SQM value for emission-line filters. The positive default accounts for their much narrower passband.</source>
        <translation>Wird für Emissionslinienfilter zum SQM-Wert des Standorts addiert. Der positive Standardwert berücksichtigt ihren viel schmaleren Durchlassbereich.</translation>
    </message>
    <message>
        <source>Broadband threshold</source>
        <translation>Breitband-Schwelle</translation>
    </message>
    <message>
        <source>One fixed limit for broadband and RGB exposures at every site. Use this only when site-specific sky brightness should be ignored.</source>
        <translation>Eine feste Grenze für Breitband- und RGB-Belichtungen an jedem Standort. Nur verwenden, wenn die Himmelshelligkeit des Standorts unbeachtet bleiben soll.</translation>
    </message>
    <message>
        <source>Narrowband threshold</source>
        <translation>Schmalband-Schwelle</translation>
    </message>
    <message>
        <source>One fixed in-band limit for all emission-line filters and sites. Increasing it shortens the accepted TALIX window.</source>
        <translation>Eine feste Grenze im Durchlassbereich für alle Emissionslinienfilter und Standorte. Ein höherer Wert verkürzt das zulässige TALIX-Fenster.</translation>
    </message>
    <message>
        <source>Save thresholds</source>
        <translation>Schwellen speichern</translation>
    </message>
    <message>
        <source>Effective values by site</source>
        <translation>Wirksame Werte je Standort</translation>
    </message>
    <message>
        <source>This preview includes a site's own override, which always takes priority.</source>
        <translation>Diese Vorschau enthält die eigenen Werte eines Standorts, die immer Vorrang haben.</translation>
    </message>
    <message>
        <source>The stored thresholds could not be read: {error}. The defaults are shown; saving replaces them.</source>
        <translation>Die gespeicherten Schwellen konnten nicht gelesen werden: {error}. Angezeigt werden die Standardwerte; Speichern ersetzt die gespeicherten.</translation>
    </message>
    <message>
        <source>The offsets are added to each site's zenith brightness. Narrowband usually sits above it because brightness inside a narrow passband is not the same quantity as visual SQM. At SQM {sqm}, the defaults produce the calibrated absolute values.</source>
        <translation>Die Versätze werden zur Zenithelligkeit jedes Standorts addiert. Schmalband liegt meist darüber, weil die Helligkeit in einem schmalen Durchlassbereich nicht dieselbe Größe ist wie das visuelle SQM. Bei SQM {sqm} ergeben die Standardwerte die kalibrierten absoluten Werte.</translation>
    </message>
    <message>
        <source>The same two limits now apply at every site. Site-specific overrides still take priority. Increase a limit to require a darker sky; decrease it to accept more exposures.</source>
        <translation>Jetzt gelten an jedem Standort dieselben zwei Grenzen. Eigene Werte eines Standorts haben weiterhin Vorrang. Erhöhen Sie eine Grenze, um einen dunkleren Himmel zu verlangen; senken Sie sie, um mehr Belichtungen zuzulassen.</translation>
    </message>
    <message>
        <source>No active lines</source>
        <translation>Keine aktiven Linien</translation>
    </message>
    <message>
        <source>{lines} · {aggregate} · {coverage}% frame coverage</source>
        <translation>{lines} · {aggregate} · {coverage} % Abdeckung je Aufnahme</translation>
    </message>
    <message>
        <source>any active line</source>
        <translation>eine aktive Linie</translation>
    </message>
    <message>
        <source>every active line</source>
        <translation>jede aktive Linie</translation>
    </message>
    <message>
        <source>Reusable analysis profiles</source>
        <translation>Wiederverwendbare Analyseprofile</translation>
    </message>
    <message>
        <source>An analysis profile is a named set of rules for a night: which spectral lines count, whether TALIX or a manual time window is used, and how much of each exposure must lie inside that window. Applying a profile copies its rules, so later edits do not change earlier assessments.</source>
        <translation>Ein Analyseprofil ist ein benannter Satz Regeln für eine Nacht: welche Spektrallinien zählen, ob TALIX oder ein manuelles Zeitfenster gilt und wie viel jeder Belichtung in diesem Fenster liegen muss. Beim Anwenden werden die Regeln kopiert, spätere Änderungen ändern also frühere Bewertungen nicht.</translation>
    </message>
    <message>
        <source>Select a profile to see its active spectral lines, decision rule and required window coverage.</source>
        <translation>Wählen Sie ein Profil, um seine aktiven Spektrallinien, seine Entscheidungsregel und die erforderliche Fensterabdeckung zu sehen.</translation>
    </message>
    <message>
        <source>New profile…</source>
        <translation>Neues Profil…</translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>Bearbeiten…</translation>
    </message>
    <message>
        <source>Duplicate…</source>
        <translation>Duplizieren…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>No analysis profiles yet</source>
        <translation>Noch keine Analyseprofile</translation>
    </message>
    <message>
        <source>Create a profile for rules you want to reuse across projects.</source>
        <translation>Legen Sie ein Profil für Regeln an, die Sie projektübergreifend wiederverwenden möchten.</translation>
    </message>
    <message>
        <source>Name already in use</source>
        <translation>Name bereits vergeben</translation>
    </message>
    <message>
        <source>Choose a unique profile name.</source>
        <translation>Wählen Sie einen eindeutigen Profilnamen.</translation>
    </message>
    <message>
        <source>{name} copy</source>
        <translation>{name} Kopie</translation>
    </message>
    <message>
        <source>Profile not found</source>
        <translation>Profil nicht gefunden</translation>
    </message>
    <message>
        <source>This profile no longer exists. The list has been refreshed.</source>
        <translation>Dieses Profil gibt es nicht mehr. Die Liste wurde aktualisiert.</translation>
    </message>
    <message>
        <source>Delete analysis profile</source>
        <translation>Analyseprofil löschen</translation>
    </message>
    <message>
        <source>Delete “{name}”? Nights already configured with it keep their copied rules.</source>
        <translation>„{name}“ löschen? Nächte, die damit eingerichtet wurden, behalten ihre kopierten Regeln.</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>{name}  (panel of {mosaic})</source>
        <translation>{name}  (Feld von {mosaic})</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>Last night</source>
        <translation>Letzte Nacht</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>Ausgeblendet</translation>
    </message>
    <message>
        <source>In the capture figures</source>
        <translation>In den Aufnahmezahlen</translation>
    </message>
    <message>
        <source>Projects in the project view</source>
        <translation>Projekte in der Projektansicht</translation>
    </message>
    <message>
        <source>A hidden project leaves the project list. Nothing is deleted and no figure changes: its nights and its integration time go on counting towards the capture figures until you say otherwise here. Hiding a mosaic hides its panels with it.</source>
        <translation>Ein ausgeblendetes Projekt verschwindet aus der Projektliste. Nichts wird gelöscht und keine Zahl ändert sich: Seine Nächte und seine Integrationszeit zählen weiter zu den Aufnahmezahlen, bis Sie hier etwas anderes festlegen. Wird ein Mosaik ausgeblendet, werden seine Felder mit ausgeblendet.</translation>
    </message>
    <message>
        <source>No projects yet.</source>
        <translation>Noch keine Projekte.</translation>
    </message>
    <message>
        <source>No projects yet</source>
        <translation>Noch keine Projekte</translation>
    </message>
    <message>
        <source>Read a capture folder first. Every project CORVANE finds can be hidden from the project list here.</source>
        <translation>Lesen Sie zuerst einen Aufnahmeordner ein. Jedes Projekt, das CORVANE findet, kann hier aus der Projektliste ausgeblendet werden.</translation>
    </message>
    <message>
        <source>Project shown again</source>
        <translation>Projekt wieder eingeblendet</translation>
    </message>
    <message>
        <source>This project is in the project list again, so it always counts towards the capture figures. The list has been refreshed.</source>
        <translation>Dieses Projekt steht wieder in der Projektliste und zählt daher immer zu den Aufnahmezahlen. Die Liste wurde aktualisiert.</translation>
    </message>
    <message numerus="yes">
        <source>%n projects, all of them in the project list.</source>
        <translation>
            <numerusform>%n Projekt, in der Projektliste.</numerusform>
            <numerusform>%n Projekte, alle in der Projektliste.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{hidden} of %n projects hidden, {uncounted} of them left out of the capture figures.</source>
        <translation>
            <numerusform>{hidden} von %n Projekt ausgeblendet, {uncounted} davon nicht in den Aufnahmezahlen.</numerusform>
            <numerusform>{hidden} von %n Projekten ausgeblendet, {uncounted} davon nicht in den Aufnahmezahlen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Measuring reads every pixel of each new frame once: the calibration checks, the background scores and the measured sky rest on it. On a large import this takes long, so it is off unless you switch it on; "Measure frames" in Calibration, a project's Analysis tab or Data hygiene does the same at any time.</source>
        <translation>Das Vermessen liest jedes Pixel jeder neuen Aufnahme einmal: Darauf ruhen die Kalibrierprüfungen, die Hintergrundwerte und der gemessene Himmel. Bei einem großen Import dauert das lange, daher ist es aus, bis Sie es einschalten; „Aufnahmen vermessen“ in Kalibrierung, im Analyse-Reiter eines Projekts oder in Datenhygiene tut jederzeit dasselbe.</translation>
    </message>
    <message>
        <source>Measure new frames after each import</source>
        <translation>Neue Aufnahmen nach jedem Import vermessen</translation>
    </message>
    <message>
        <source>Pixel measurement</source>
        <translation>Pixelmessung</translation>
    </message>
    <message>
        <source>Imports</source>
        <translation>Importe</translation>
    </message>
    <message>
        <source>What CORVANE does once a folder was imported.</source>
        <translation>Was CORVANE tut, sobald ein Ordner importiert wurde.</translation>
    </message>
</context>
</TS>

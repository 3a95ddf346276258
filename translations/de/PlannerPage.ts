<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>PlannerPage</name>
    <message>
        <source>Planning context</source>
        <translation>Planungskontext</translation>
    </message>
    <message>
        <source>The selected filter does not represent the open {goal} goal. Choose a matching described filter.</source>
        <translation>Der gewählte Filter deckt das offene Ziel {goal} nicht ab. Wählen Sie einen passenden beschriebenen Filter.</translation>
    </message>
    <message>
        <source>The {line} window does not open for this project on the selected night.</source>
        <translation>Das Fenster für {line} öffnet sich für dieses Projekt in der gewählten Nacht nicht.</translation>
    </message>
    <message numerus="yes">
        <source>The limiting line for {filter} is {line}: {minutes} model minutes. The remaining {remaining} needs at least %n comparable nights.</source>
        <translation>
            <numerusform>Die begrenzende Linie für {filter} ist {line}: {minutes} Modellminuten. Die verbleibenden {remaining} brauchen mindestens %n vergleichbare Nacht.</numerusform>
            <numerusform>Die begrenzende Linie für {filter} ist {line}: {minutes} Modellminuten. Die verbleibenden {remaining} brauchen mindestens %n vergleichbare Nächte.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{line} offers {minutes} model minutes. The remaining {remaining} needs at least %n comparable nights.</source>
        <translation>
            <numerusform>{line} bietet {minutes} Modellminuten. Die verbleibenden {remaining} brauchen mindestens %n vergleichbare Nacht.</numerusform>
            <numerusform>{line} bietet {minutes} Modellminuten. Die verbleibenden {remaining} brauchen mindestens %n vergleichbare Nächte.</numerusform>
        </translation>
    </message>
    <message>
        <source>{line} offers {minutes} model minutes; the remaining goal is frame count only.</source>
        <translation>{line} bietet {minutes} Modellminuten; vom Ziel fehlt nur noch die Bildanzahl.</translation>
    </message>
    <message>
        <source>Model minimum only: weather, setup time and frames rejected later are not included.</source>
        <translation>Nur das Modellminimum: Wetter, Aufbauzeit und später verworfene Bilder sind nicht berücksichtigt.</translation>
    </message>
    <message>
        <source>{name}: peaks at {altitude}° at {transit} ({basis}).</source>
        <translation>{name}: höchster Stand {altitude}° um {transit} ({basis}).</translation>
    </message>
    <message>
        <source>Moon {illum}% illuminated.</source>
        <translation>Mond zu {illum}% beleuchtet.</translation>
    </message>
    <message>
        <source>{minutes} min of astronomical night.</source>
        <translation>{minutes} min astronomische Nacht.</translation>
    </message>
    <message>
        <source>Best line: {label}, {minutes} min.</source>
        <translation>Beste Linie: {label}, {minutes} min.</translation>
    </message>
    <message>
        <source>No line opens at all on this night.</source>
        <translation>In dieser Nacht öffnet sich keine Linie.</translation>
    </message>
    <message>
        <source>{duration} and {frames}</source>
        <translation>{duration} und {frames}</translation>
    </message>
    <message>
        <source>{project} · {count} open goals · next: {goal} ({remaining})</source>
        <translation>{project} · {count} offene Ziele · als Nächstes: {goal} ({remaining})</translation>
    </message>
    <message>
        <source>No previous setup or site is assigned.</source>
        <translation>Kein früheres Setup und kein Standort zugeordnet.</translation>
    </message>
    <message>
        <source>Last used: {context}</source>
        <translation>Zuletzt verwendet: {context}</translation>
    </message>
    <message>
        <source>TALIX Planner</source>
        <translation>TALIX-Planer</translation>
    </message>
    <message>
        <source>Choose the context first, then read the month, filter windows and the complete course of the selected night. Results are model estimates, not pixel measurements.</source>
        <translation>Wählen Sie zuerst den Kontext, dann lesen Sie den Monat, die Filterfenster und den ganzen Verlauf der gewählten Nacht. Die Ergebnisse sind Modellschätzungen, keine Pixelmessungen.</translation>
    </message>
    <message>
        <source>Night planning</source>
        <translation>Nachtplanung</translation>
    </message>
    <message>
        <source>NEXT ACQUISITION</source>
        <translation>NÄCHSTE AUFNAHME</translation>
    </message>
    <message>
        <source>Imaging windows</source>
        <translation>Aufnahmefenster</translation>
    </message>
    <message>
        <source>Each signal is compared with RGB under the same sky and altitude limits.</source>
        <translation>Jedes Signal wird unter demselben Himmel und denselben Höhengrenzen mit RGB verglichen.</translation>
    </message>
    <message>
        <source>No exposure windows for this selection.</source>
        <translation>Keine Belichtungsfenster für diese Auswahl.</translation>
    </message>
    <message>
        <source>Course of the night</source>
        <translation>Verlauf der Nacht</translation>
    </message>
    <message>
        <source>Twilight, Moon, target altitude, sky background and every filter window share one time axis. Display clocks use the site time zone or UTC.</source>
        <translation>Dämmerung, Mond, Zielhöhe, Himmelshintergrund und jedes Filterfenster teilen eine Zeitachse. Die Uhrzeiten folgen der Zeitzone des Standorts oder UTC.</translation>
    </message>
    <message>
        <source>Selected night</source>
        <translation>Gewählte Nacht</translation>
    </message>
    <message>
        <source>Project roadmap</source>
        <translation>Projekt-Fahrplan</translation>
    </message>
    <message>
        <source>Location, target, equipment and date drive every result below.</source>
        <translation>Ort, Ziel, Ausrüstung und Datum bestimmen alle Ergebnisse darunter.</translation>
    </message>
    <message>
        <source>M 33, NGC 7000, Veil…</source>
        <translation>M 33, NGC 7000, Cirrus…</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Target search</source>
        <translation>Zielsuche</translation>
    </message>
    <message>
        <source>Selected target</source>
        <translation>Gewähltes Ziel</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Night of</source>
        <translation>Nacht vom</translation>
    </message>
    <message>
        <source>Equipment / filter</source>
        <translation>Ausrüstung / Filter</translation>
    </message>
    <message>
        <source>Value at selected time</source>
        <translation>Werte zum gewählten Zeitpunkt</translation>
    </message>
    <message>
        <source>Target altitude</source>
        <translation>Zielhöhe</translation>
    </message>
    <message>
        <source>Moon illumination</source>
        <translation>Mondbeleuchtung</translation>
    </message>
    <message>
        <source>Sky background</source>
        <translation>Himmelshintergrund</translation>
    </message>
    <message>
        <source>Filter quality</source>
        <translation>Filterqualität</translation>
    </message>
    <message>
        <source>Sun altitude</source>
        <translation>Sonnenhöhe</translation>
    </message>
    <message>
        <source>Moon altitude</source>
        <translation>Mondhöhe</translation>
    </message>
    <message>
        <source>Moon–target separation</source>
        <translation>Abstand Mond–Ziel</translation>
    </message>
    <message>
        <source>Airmass</source>
        <translation>Luftmasse</translation>
    </message>
    <message>
        <source>Target, site and equipment determine the annual visibility roadmap.</source>
        <translation>Ziel, Standort und Ausrüstung bestimmen den Jahresfahrplan der Sichtbarkeit.</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Jahr</translation>
    </message>
    <message>
        <source>Build project roadmap</source>
        <translation>Projekt-Fahrplan erstellen</translation>
    </message>
    <message>
        <source>Colours the period by the exposure window of the selected physical filter. Geometry only; no weather data or project changes.</source>
        <translation>Färbt den Zeitraum nach dem Belichtungsfenster des gewählten physischen Filters. Nur Geometrie; keine Wetterdaten und keine Änderungen am Projekt.</translation>
    </message>
    <message>
        <source>Choose a target, site and filter to build the annual roadmap.</source>
        <translation>Wählen Sie Ziel, Standort und Filter, um den Jahresfahrplan zu erstellen.</translation>
    </message>
    <message>
        <source>Target, site and filter are chosen. Build the project roadmap to colour the year by the filter's exposure windows.</source>
        <translation>Ziel, Standort und Filter sind gewählt. Erstellen Sie den Projekt-Fahrplan, um das Jahr nach den Belichtungsfenstern des Filters einzufärben.</translation>
    </message>
    <message>
        <source>Filter roadmap</source>
        <translation>Filter-Fahrplan</translation>
    </message>
    <message>
        <source>Separate month blocks show only the selected filter's usable window.</source>
        <translation>Getrennte Monatsblöcke zeigen nur das nutzbare Fenster des gewählten Filters.</translation>
    </message>
    <message>
        <source>Exposure windows for the selected filter</source>
        <translation>Belichtungsfenster des gewählten Filters</translation>
    </message>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Wann</translation>
    </message>
    <message>
        <source>No filter windows calculated</source>
        <translation>Keine Filterfenster berechnet</translation>
    </message>
    <message>
        <source>Choose a project filter and build the roadmap to compare its exposure windows.</source>
        <translation>Wählen Sie einen Projektfilter und erstellen Sie den Fahrplan, um seine Belichtungsfenster zu vergleichen.</translation>
    </message>
    <message>
        <source>{name}  (from the archive)</source>
        <translation>{name}  (aus dem Archiv)</translation>
    </message>
    <message>
        <source>This project has no confirmed position to plan from.</source>
        <translation>Dieses Projekt hat keine bestätigte Position, von der aus geplant werden kann.</translation>
    </message>
    <message>
        <source>This project has no open capture goal.</source>
        <translation>Dieses Projekt hat kein offenes Aufnahmeziel.</translation>
    </message>
    <message>
        <source>{name}  (project target)</source>
        <translation>{name}  (Projektziel)</translation>
    </message>
    <message>
        <source>Choose a physical filter and colour its exposure windows across the period.</source>
        <translation>Wählen Sie einen physischen Filter und färben Sie seine Belichtungsfenster über den Zeitraum.</translation>
    </message>
    <message>
        <source>Nothing in the catalogue matches that.</source>
        <translation>Nichts im Katalog passt dazu.</translation>
    </message>
    <message>
        <source>Planning inputs changed. Build the roadmap again for current geometry.</source>
        <translation>Die Planungsangaben haben sich geändert. Erstellen Sie den Fahrplan für die aktuelle Geometrie neu.</translation>
    </message>
    <message>
        <source>Choose a target for the roadmap.</source>
        <translation>Wählen Sie ein Ziel für den Fahrplan.</translation>
    </message>
    <message>
        <source>Choose a site with known sky brightness.</source>
        <translation>Wählen Sie einen Standort mit bekannter Himmelshelligkeit.</translation>
    </message>
    <message>
        <source>Choose described equipment or a filter.</source>
        <translation>Wählen Sie beschriebene Ausrüstung oder einen Filter.</translation>
    </message>
    <message>
        <source>Pick a target, a site with a known sky brightness and a described filter.</source>
        <translation>Wählen Sie ein Ziel, einen Standort mit bekannter Himmelshelligkeit und einen beschriebenen Filter.</translation>
    </message>
    <message>
        <source>RGB reference</source>
        <translation>RGB-Referenz</translation>
    </message>
    <message>
        <source>{duration} usable</source>
        <translation>{duration} nutzbar</translation>
    </message>
    <message>
        <source>{gain}{duration} compared with RGB</source>
        <translation>{gain}{duration} gegenüber RGB</translation>
    </message>
    <message>
        <source>Average quality {quality}%</source>
        <translation>Mittlere Qualität {quality}%</translation>
    </message>
    <message>
        <source>{time} ({basis})</source>
        <translation>{time} ({basis})</translation>
    </message>
    <message>
        <source>Pick a target, a site with a known sky brightness and a described filter first.</source>
        <translation>Wählen Sie zuerst ein Ziel, einen Standort mit bekannter Himmelshelligkeit und einen beschriebenen Filter.</translation>
    </message>
    <message>
        <source>Comparing {nights}…</source>
        <translation>Vergleiche {nights} …</translation>
    </message>
    <message>
        <source>Cancel comparison</source>
        <translation>Vergleich abbrechen</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen …</translation>
    </message>
    <message>
        <source>Comparing the months…</source>
        <translation>Vergleiche die Monate …</translation>
    </message>
    <message>
        <source>{done} of {total} · {night}</source>
        <translation>{done} von {total} · {night}</translation>
    </message>
    <message>
        <source>{nights} compared</source>
        <translation>{nights} verglichen</translation>
    </message>
    <message>
        <source>Month comparison failed</source>
        <translation>Monatsvergleich fehlgeschlagen</translation>
    </message>
    <message>
        <source>Heatmap comparison cancelled.</source>
        <translation>Heatmap-Vergleich abgebrochen.</translation>
    </message>
    <message>
        <source>Month comparison cancelled</source>
        <translation>Monatsvergleich abgebrochen</translation>
    </message>
    <message>
        <source>Compare 3 months</source>
        <translation>3 Monate vergleichen</translation>
    </message>
    <message>
        <source>Planning inputs changed; cancelling the old month comparison.</source>
        <translation>Planungseingaben geändert; der alte Monatsvergleich wird abgebrochen.</translation>
    </message>
    <message>
        <source>Pick a target and a site with known sky brightness.</source>
        <translation>Wählen Sie ein Ziel und einen Standort mit bekannter Himmelshelligkeit.</translation>
    </message>
    <message>
        <source>Cancel roadmap</source>
        <translation>Roadmap abbrechen</translation>
    </message>
    <message>
        <source>Building project roadmap…</source>
        <translation>Projekt-Roadmap wird erstellt …</translation>
    </message>
    <message>
        <source>{minutes} min usable</source>
        <translation>{minutes} min nutzbar</translation>
    </message>
    <message>
        <source>No exposure window</source>
        <translation>Kein Belichtungsfenster</translation>
    </message>
    <message>
        <source>Project roadmap failed</source>
        <translation>Projekt-Roadmap fehlgeschlagen</translation>
    </message>
    <message>
        <source>Project roadmap cancelled.</source>
        <translation>Projekt-Roadmap abgebrochen.</translation>
    </message>
    <message>
        <source>Project roadmap cancelled</source>
        <translation>Projekt-Roadmap abgebrochen</translation>
    </message>
    <message numerus="yes">
        <source>%n roadmap nights calculated</source>
        <translation>
            <numerusform>%n Roadmap-Nacht berechnet</numerusform>
            <numerusform>%n Roadmap-Nächte berechnet</numerusform>
        </translation>
    </message>
    <message>
        <source>Show the Sun, the Moon, the separation and the airmass as well</source>
        <translation>Zusätzlich Sonne, Mond, Abstand und Luftmasse zeigen</translation>
    </message>
    <message numerus="yes">
        <source>Comparing {filter} across %n nights and {goals}…</source>
        <translation>
            <numerusform>Vergleiche {filter} über %n Nacht und {goals} …</numerusform>
            <numerusform>Vergleiche {filter} über %n Nächte und {goals} …</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n goals</source>
        <translation>
            <numerusform>%n Ziel</numerusform>
            <numerusform>%n Ziele</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{filter}: %n of {nights} offer an exposure window. Selected: {date}.</source>
        <translation>
            <numerusform>{filter}: %n von {nights} bietet ein Belichtungsfenster. Ausgewählt: {date}.</numerusform>
            <numerusform>{filter}: %n von {nights} bieten ein Belichtungsfenster. Ausgewählt: {date}.</numerusform>
        </translation>
    </message>
</context>
</TS>

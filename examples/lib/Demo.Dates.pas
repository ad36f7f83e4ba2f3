unit Demo.Dates;

{ Date helpers for the reports; not used by any unit yet. }

interface

function IsWeekend(ADate: TDateTime): Boolean;
function DueDate(Invoiced: TDateTime; TermDays: Integer): TDateTime;

implementation

uses
  SysUtils;

function IsWeekend(ADate: TDateTime): Boolean;
begin
  Result := DayOfWeek(ADate) in [1, 7];
end;

function DueDate(Invoiced: TDateTime; TermDays: Integer): TDateTime;
begin
  Result := Invoiced + TermDays;
  while IsWeekend(Result) do
    Result := Result + 1;
end;

end.

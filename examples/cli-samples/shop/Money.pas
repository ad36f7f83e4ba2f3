unit Money;

interface

{ Amounts are whole cents. }
function FormatCents(Cents: Integer): string;

implementation

uses SysUtils;

function FormatCents(Cents: Integer): string;
begin
  Result := Format('%d.%.2d', [Cents div 100, Cents mod 100]);
end;

end.

unit Shop.Tax;

interface

uses money;

const
  TaxPercent = 20;

function TaxOf(Cents: Integer): Integer;
function TaxLine(Cents: Integer): string;

implementation

function TaxOf(Cents: Integer): Integer;
begin
  Result := (Cents * TaxPercent + 50) div 100;
end;

function TaxLine(Cents: Integer): string;
begin
  Result := 'Tax ' + FormatCents(TaxOf(Cents));
end;

end.
